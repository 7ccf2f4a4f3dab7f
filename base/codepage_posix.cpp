// The POSIX port's ANSI code page is UTF-8: a character is one whole, well-formed UTF-8
// sequence, whose lead byte announces its length as a DBCS lead byte does.
#include "base/codepage_platform.h"
#include "base/utf.h"

namespace codepage {

namespace {

constexpr u32 max_cp = 0x10FFFF;

bool is_surrogate(u32 cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

u32 ansi_char_length(u8 lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

// Overlong forms, encoded surrogates and code points beyond Unicode do not convert.
u32 ansi_char_decode(const char* ch, u32 length) {
    u32 pos = 0;
    const u32 cp = str::decode_cp(ch, length, &pos);
    if (pos != length || cp == str::bad_cp || cp > max_cp || is_surrogate(cp) ||
        str::encoded_units(char{}, cp) != length)
        return str::bad_cp;
    return cp;
}

u32 ansi_char_encode(char16_t unit, char out[max_ansi_char]) {
    u32 count = 0;
    str::encode_cp(out, max_ansi_char, &count, unit);
    return count;
}

}  // namespace codepage
