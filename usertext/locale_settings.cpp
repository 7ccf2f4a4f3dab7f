/*
 * Copies regional settings from a LocaleQuery into the user-text table, one UserTextSet per key.
 * Separators are cut to their first character, the grouping is stored whole, and the negative
 * format is built from a mode number and a sign. A failed read of a separator or the grouping
 * skips the store, so regional defaults must already be registered.
 */
#include "usertext/locale_settings.h"

#include <iterator>

#include "base/format.h"
#include "base/utf.h"
#include "usertext/user_text.h"

namespace {

// Holds one character (a surrogate pair at most) and its terminator.
constexpr u32 character_units = 3;

// The patterns of the negative-number modes 0 to 4, formatted with the sign; null leaves
// locale_neg_format as it is (mode 1 is the default "-%1", whatever the sign).
constexpr const char16_t* negative_patterns[] = {u"(%%1)", nullptr, u"%s %%1", u"%%1%s", u"%%1 %s"};
constexpr u32 default_negative_mode = 1;

// The first character of text, terminated.
void first_character(const char16_t* text, char16_t (&character)[character_units]) {
    u32 in = 0;
    const u32 cp = str::decode_cp(text, all_units, &in);
    u32 out = 0;
    // Empty text decodes to 0 and gives an empty string; otherwise out advances by one or two
    // units, leaving room for the terminator.
    if (cp != 0) str::encode_cp(character, character_units, &out, cp);
    character[out] = 0;
}

bool read_text(LocaleQuery& query, u32 setting, char16_t (&value)[locale_value_units]) {
    if (!query.Text(setting, value, locale_value_units)) return false;
    // Cuts a text that fills the buffer without a terminator to 49 units.
    value[locale_value_units - 1] = 0;
    return true;
}

void store_first_character(LocaleQuery& query, u32 setting, const char16_t* key) {
    char16_t value[locale_value_units];
    if (!read_text(query, setting, value)) return;
    char16_t character[character_units];
    first_character(value, character);
    UserTextSet(key, character);
}

void store_negative_format(LocaleQuery& query) {
    char16_t value[locale_value_units];
    // The hyphen stays when the sign cannot be read.
    char16_t sign[character_units] = u"-";
    if (read_text(query, locale_info::negative_sign, value)) first_character(value, sign);
    u32 mode = default_negative_mode;
    if (!query.Number(locale_info::negative_number_mode, &mode)) mode = default_negative_mode;
    if (mode >= std::size(negative_patterns) || negative_patterns[mode] == nullptr) return;
    // The sign has its own buffer, so value can be reused. Mode 3 with "-" turns "%%1%s" into
    // "%1-", leaving %1 for the later look-up.
    format_into(value, locale_value_units, negative_patterns[mode], sign);
    UserTextSet(ut_key_locale_neg_format, value);
}

}  // namespace

void LocaleInitFrom(LocaleQuery& query) {
    store_negative_format(query);
    store_first_character(query, locale_info::thousands_separator, ut_key_locale_thous_sep);
    char16_t grouping[locale_value_units];
    if (read_text(query, locale_info::grouping, grouping))
        UserTextSet(ut_key_locale_thous_grouping, grouping);
    store_first_character(query, locale_info::decimal, ut_key_locale_decimal);
    store_first_character(query, locale_info::time_separator, ut_key_locale_time_sep);
}

void LocaleInit() { LocaleInitFrom(LocaleUserQuery()); }
