/*
 * Converts between code points and UTF-8 or UTF-16 units, one code point per call, at a position
 * the caller holds. The decoders skip a single unit of malformed input, so a walk picks up again
 * at the next one. The encoders advance the position even when nothing is stored, which lets a
 * null destination measure a text.
 */
#include "base/utf.h"

namespace str {

namespace {

bool is_continuation(u8 unit) { return (unit & 0xC0) == 0x80; }

}  // namespace

u32 decode_cp(const char* text, u32 max, u32* pos) {
    const u32 p = *pos;
    if (text == nullptr || p >= max) return 0;
    const auto* s = reinterpret_cast<const u8*>(text);
    const u8 lead = s[p];
    if (lead < 0x80) {
        if (lead != 0) *pos = p + 1;
        return lead;
    }
    u32 extra;
    u32 cp;
    if (lead >= 0xC0 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        *pos = p + 1;
        return bad_cp;
    }
    // A terminator inside the sequence is not a continuation byte, so the walk never passes it.
    for (u32 i = 1; i <= extra; ++i) {
        // Only the lead byte is skipped: E2 82 41 gives bad_cp for E2, bad_cp for the stray 82,
        // then 0x41.
        if (p + i >= max || !is_continuation(s[p + i])) {
            *pos = p + 1;
            return bad_cp;
        }
        // For E2 82 AC, cp goes from 0x02 to 0x82 to 0x20AC.
        cp = cp << 6 | (s[p + i] & 0x3F);
    }
    *pos = p + 1 + extra;
    return cp;
}

u32 decode_cp(const char16_t* text, u32 max, u32* pos) {
    const u32 p = *pos;
    if (text == nullptr || p >= max) return 0;
    const u32 unit = text[p];
    if (unit == 0) return 0;
    if (unit < 0xD800 || unit > 0xDFFF) {
        *pos = p + 1;
        return unit;
    }
    if (unit <= 0xDBFF && p + 1 < max) {
        const u32 low = text[p + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *pos = p + 2;
            // D83D DE00 gives 0xF400 | 0x200, plus 0x10000: 0x1F600.
            return 0x10000 + ((unit & 0x3FF) << 10 | (low & 0x3FF));
        }
    }
    *pos = p + 1;
    return bad_cp;
}

u32 encoded_units(char, u32 cp) {
    if (cp <= 0x7F) return 1;
    if (cp <= 0x7FF) return 2;
    if (cp <= 0xFFFF) return 3;
    if (cp <= 0x1FFFFF) return 4;
    if (cp <= 0x3FFFFFF) return 5;
    if (cp <= 0x7FFFFFFF) return 6;
    return 1;
}

// Must agree with the lengths encode_cp writes, since callers use it to check for room first.
u32 encoded_units(char16_t, u32 cp) { return cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1; }

void encode_cp(char* dst, u32 cap, u32* pos, u32 cp) {
    static constexpr u8 lead_marks[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    const u32 n = encoded_units(char{}, cp);
    u8 bytes[6];
    if (cp > 0x7FFFFFFF) {
        bytes[0] = 0xFF;
    } else if (n == 1) {
        bytes[0] = u8(cp);
    } else {
        // Filled from the back, six bits at a time, until only the lead's bits remain: 0x20AC
        // gives AC, then 82, and leaves 2 for the lead E2.
        for (u32 i = n - 1; i > 0; --i) {
            bytes[i] = u8(0x80 | (cp & 0x3F));
            cp >>= 6;
        }
        bytes[0] = u8(lead_marks[n] | cp);
    }
    const u32 p = *pos;
    // The 64-bit sum cannot wrap when the position is near the top of u32.
    if (dst != nullptr)
        for (u32 i = 0; i < n && u64(p) + i < cap; ++i) dst[p + i] = char(bytes[i]);
    *pos = p + n;
}

void encode_cp(char16_t* dst, u32 cap, u32* pos, u32 cp) {
    char16_t units[2];
    u32 n = 1;
    if (cp <= 0xFFFF) {
        units[0] = char16_t(cp);
    } else if (cp <= 0x10FFFF) {
        // 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D. The subtraction leaves
        // the low ten bits alone, so the second unit can take them from cp directly.
        units[0] = char16_t(0xD800 | ((cp - 0x10000) >> 10));
        units[1] = char16_t(0xDC00 | (cp & 0x3FF));
        n = 2;
    } else {
        units[0] = 0xFFFF;
    }
    const u32 p = *pos;
    if (dst != nullptr)
        for (u32 i = 0; i < n && u64(p) + i < cap; ++i) dst[p + i] = units[i];
    *pos = p + n;
}

}  // namespace str
