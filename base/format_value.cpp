// Value text: numbers and yes/no words read into 64 bits with the style they were written in,
// and written back in a style.
#include <iterator>

#include "base/format.h"
#include "base/str.h"

namespace {

constexpr u32 max_min_digits = 27;
// "-" and 27 digits, or "0x" and 27 digits, and the terminator.
constexpr u32 number_units = 32;

struct word_t {
    const char16_t* text;
    i64 value;
    u32 style;
};

// What a first letter can begin: the letter standing alone (style 0: no word), then the words,
// a longer word before the shorter one it begins with.
struct letter_t {
    char16_t letter;
    word_t alone;
    word_t words[2];
};

constexpr letter_t letters[] = {
    {u'd',
     {u"d", 0, value_style::e_d},
     {{u"disabled", 0, value_style::enabled_disabled},
      {u"disable", 0, value_style::enable_disable}}},
    {u'e',
     {u"e", 1, value_style::e_d},
     {{u"enabled", 1, value_style::enabled_disabled}, {u"enable", 1, value_style::enable_disable}}},
    {u'f', {u"f", 0, value_style::t_f}, {{u"false", 0, value_style::true_false}}},
    {u'n', {u"n", 0, value_style::y_n}, {{u"no", 0, value_style::yes_no}}},
    {u'o', {}, {{u"on", 1, value_style::on_off}, {u"off", 0, value_style::on_off}}},
    {u't', {u"t", 1, value_style::t_f}, {{u"true", 1, value_style::true_false}}},
    {u'y', {u"y", 1, value_style::y_n}, {{u"yes", 1, value_style::yes_no}}},
};

// The words format_value writes, in the order of preference.
constexpr word_t one_words[] = {
    {u"y", 1, value_style::y_n},
    {u"true", 1, value_style::true_false},
    {u"t", 1, value_style::t_f},
    {u"on", 1, value_style::on_off},
    {u"enable", 1, value_style::enable_disable},
    {u"enabled", 1, value_style::enabled_disabled},
    {u"e", 1, value_style::e_d},
};
constexpr word_t zero_words[] = {
    {u"no", 0, value_style::yes_no},
    {u"n", 0, value_style::y_n},
    {u"false", 0, value_style::true_false},
    {u"f", 0, value_style::t_f},
    {u"off", 0, value_style::on_off},
    {u"disable", 0, value_style::enable_disable},
    {u"disabled", 0, value_style::enabled_disabled},
    {u"d", 0, value_style::e_d},
};

// The word that begins the n units at text (ASCII case rule), or null. Only those n units are
// read, so a text cut by its maximum is never read beyond it.
const word_t* find_word(const char16_t* text, u32 n) {
    for (const letter_t& l : letters) {
        if (l.letter != str::ascii_lower(text[0])) continue;
        if (n == 1) return l.alone.style != 0 ? &l.alone : nullptr;
        for (const word_t& w : l.words) {
            const u32 length = str::len(w.text);
            if (length != 0 && length <= n &&
                str::compare_ascii_ci(text, length, w.text, length) == 0)
                return &w;
        }
        return nullptr;
    }
    return nullptr;
}

u32 digit_value(u32 unit) { return str::is_digit(unit) ? unit - '0' : (unit | 0x20) - 'a' + 10; }

// n >= 1 units: an optional sign, then "0x" and hexadecimal digits, or decimal digits. The value
// wraps in 64 bits.
i64 parse_number(const char16_t* text, u32 n, u32* style) {
    u32 i = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') ++i;
    u32 base = 10;
    if (n - i >= 3 && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
        str::is_hex_digit(text[i + 2])) {
        base = 16;
        i += 2;
        *style |= value_style::hex;
    }
    u64 value = 0;
    for (; i < n && (base == 16 ? str::is_hex_digit(text[i]) : str::is_digit(text[i])); ++i)
        value = value * base + digit_value(text[i]);
    if (negative) {
        value = 0 - value;
        *style |= value_style::is_signed;
    }
    return i64(value);
}

const char16_t* word_for(const word_t* words, u32 count, u32 style) {
    for (u32 i = 0; i < count; ++i)
        if (style & words[i].style) return words[i].text;
    return nullptr;
}

}  // namespace

i64 parse_value(const char16_t* text, u32 max, u32* style) {
    u32 end = str::len_n(text, max);
    u32 begin = 0;
    while (begin < end && str::is_blank(text[begin])) ++begin;
    while (end > begin && str::is_blank(text[end - 1])) --end;

    u32 found = 0;
    i64 value = 0;
    if (end > begin) {
        if (const word_t* w = find_word(text + begin, end - begin)) {
            value = w->value;
            found = w->style;
        } else {
            value = parse_number(text + begin, end - begin, &found);
        }
    }
    if (style != nullptr) *style = found;
    return value;
}

u32 format_value(char16_t* buffer, u32 capacity, u64 value, u32 style, u32 min_digits) {
    const char16_t* word = nullptr;
    if (value == 1 && (style & value_style::words)) {
        word = word_for(one_words, std::size(one_words), style);
        if (word == nullptr) word = u"yes";
    } else if (value == 0) {
        word = word_for(zero_words, std::size(zero_words), style);
    }
    if (word != nullptr) {
        str::copy(buffer, capacity, word);
        return 0;
    }

    // The precision of the engine's integer output gives the minimum number of digits.
    const i32 digits = i32(min_digits < max_min_digits ? min_digits : max_min_digits);
    char16_t number[number_units];
    if (style & value_style::hex)
        format_into(number, number_units, u"0x%.*I64X", digits, value);
    else if ((style & value_style::is_signed) && i64(value) < 0)
        format_into(number, number_units, u"-%.*I64u", digits, 0 - value);
    else
        format_into(number, number_units, u"%.*I64u", digits, value);
    return str::copy(buffer, capacity, number);
}
