// The POSIX port's readings of the locale facts that Windows keeps in its own forms.
#pragma once

#include "base/types.h"

// The Windows three-letter language code for a locale name such as "de_CH.UTF-8@euro"
// (language, optional "_" territory, then optional "." code set and "@" modifier), or null when
// the language is not one the port knows ("C" and "POSIX" included).
const char16_t* posix_language_code(const char* locale_name);

// A POSIX digit grouping (group sizes as char values, the last repeating up to the terminator,
// CHAR_MAX or a value <= 0 ending the grouping) written as Windows writes it ("3;0" for groups of
// three, "3;2;0", "3" for one group only) into buffer; false when there is no grouping or it does
// not fit.
bool posix_grouping_text(const char* grouping, char16_t* buffer, u32 capacity);

// The time separator of a strftime time format: the character behind the first hour conversion
// (":" for "%H:%M:%S"); %T, %R and %r count as "%H:%M:%S", "%H:%M" and "%I:%M:%S %p". False when
// the format has none or it does not fit.
bool posix_time_separator(const char* time_format, char16_t* buffer, u32 capacity);
