// Code-point coding of narrow (UTF-8) and wide (UTF-16) text, for callers that walk text
// themselves. Malformed input decodes to bad_cp and never stops a walk.
#pragma once

#include <type_traits>

#include "base/types.h"

namespace str {

inline constexpr u32 bad_cp = 0xFFFFFFFFu;

// Decodes the code point at *pos of a text of at most `max` units (all_units: up to the
// terminator; a null text is empty) and advances *pos past it. At the end the result is 0 and
// *pos stays.
u32 decode_cp(const char* text, u32 max, u32* pos);
u32 decode_cp(const char16_t* text, u32 max, u32* pos);

// Encodes `cp` at *pos of a buffer of `cap` units and advances *pos by the full length of the
// sequence; only the units inside the capacity are stored. UTF-8 takes up to six bytes (0xFF for
// anything larger than 0x7FFFFFFF); UTF-16 writes pairs for 0x10000-0x10FFFF and 0xFFFF for
// anything larger.
void encode_cp(char* dst, u32 cap, u32* pos, u32 cp);
void encode_cp(char16_t* dst, u32 cap, u32* pos, u32 cp);

// Units the encoding of `cp` takes.
u32 encoded_units(char, u32 cp);
u32 encoded_units(char16_t, u32 cp);

// A unit from 1 to 0x7F: a whole code point, the same in both encodings. Walks take runs of
// them without decoding.
template <class Unit>
constexpr bool is_ascii_unit(Unit unit) {
    return u32(std::make_unsigned_t<Unit>(unit)) - 1 < 0x7F;
}

}  // namespace str
