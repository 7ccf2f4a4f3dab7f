// The user's regional settings reach the program as user texts: the separators and the
// negative-number pattern live under the locale_ keys of the user-text table, with neutral
// defaults that the last step of static initialisation replaces by the current user's settings.
// A translation script can still replace them, and texts can refer to them as %(locale_decimal).
#pragma once

#include "base/types.h"

// The settings, by the numbers of the Windows locale information they are.
namespace locale_info {
inline constexpr u32 decimal = 0x0E;                 // LOCALE_SDECIMAL
inline constexpr u32 thousands_separator = 0x0F;     // LOCALE_STHOUSAND
inline constexpr u32 grouping = 0x10;                // LOCALE_SGROUPING
inline constexpr u32 time_separator = 0x1E;          // LOCALE_STIME
inline constexpr u32 negative_sign = 0x51;           // LOCALE_SNEGATIVESIGN
inline constexpr u32 negative_number_mode = 0x1010;  // LOCALE_INEGNUMBER, a number
}  // namespace locale_info

// Every setting is read into a buffer of this many units; one that does not fit is unknown.
inline constexpr u32 locale_value_units = 50;

// Where the settings come from.
class LocaleQuery {
public:
    // The setting as a terminated text in buffer; false when it is unknown or does not fit.
    virtual bool Text(u32 setting, char16_t* buffer, u32 capacity) = 0;
    // A numeric setting; false (value untouched) when it is unknown.
    virtual bool Number(u32 setting, u32* value) = 0;

protected:
    ~LocaleQuery() = default;
};

// The current user's settings: on Windows those of the user-default locale; on POSIX those of the
// locale the environment names (LC_ALL, the LC_ categories, LANG), read without changing the
// process's own locale.
LocaleQuery& LocaleUserQuery();

// Stores the settings of query under the locale_ keys. A setting that cannot be read leaves its
// key's text as it is.
void LocaleInitFrom(LocaleQuery& query);
// LocaleInitFrom(LocaleUserQuery()): the last step of static initialisation.
void LocaleInit();
