// The single-character services of the ANSI code page under the portable conversion walks of
// codepage.cpp: on Windows the system's current code page, on POSIX UTF-8.
#pragma once

#include "base/types.h"

namespace codepage {

// Bytes of the character whose first byte is `lead`: more than 1 for a lead byte.
u32 ansi_char_length(u8 lead);

// The code point of the whole character ch[0..length), or str::bad_cp when it does not convert.
u32 ansi_char_decode(const char* ch, u32 length);

// Longest ANSI form of one character that ansi_char_encode writes.
inline constexpr u32 max_ansi_char = 6;

// The ANSI bytes of `unit` (not a surrogate) in out, and their count; 0 when the code page has
// no exact form for it.
u32 ansi_char_encode(char16_t unit, char out[max_ansi_char]);

}  // namespace codepage
