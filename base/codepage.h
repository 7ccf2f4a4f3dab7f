// Conversions between the system's ANSI code page and UTF-8 or UTF-16, for 8-bit names and labels
// of disc images, the password prompt and console output. On Windows the ANSI code page is the
// system's current one (DBCS lead bytes included); the POSIX port's ANSI code page is UTF-8.
//
// An input length of all_units means up to the terminating NUL. Each function returns the units
// the complete conversion needs, without terminator, whether or not it fitted; the output holds
// the longest prefix of whole characters that fits with its terminator (always written when the
// output size is not 0).
#pragma once

#include "base/pool.h"
#include "base/types.h"

u32 ansi_to_utf8(char* out, u32 out_size, const char* in, u32 in_length);
u32 ansi_to_wide(char16_t* out, u32 out_size, const char* in, u32 in_length);
// A converted copy from the allocator, or null.
char16_t* ansi_to_wide_dup(malloc_i& allocator, const char* in);
// Characters the code page cannot represent become 0x7F.
u32 wide_to_ansi(char* out, u32 out_size, const char16_t* in, u32 in_length);
