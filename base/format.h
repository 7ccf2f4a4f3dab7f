// The formatting engine (a printf-like language with GUID and timestamp conversions and free
// mixing of narrow and wide arguments), the calendar of 100-ns timestamps, and value text.
#pragma once

#include <cstdarg>

#include "base/pool.h"
#include "base/types.h"

// Formats into buffer; returns the units the complete output needs, without terminator. The
// buffer receives min(needed, capacity - 1) units and a terminator; null or capacity 0 measures.
u32 format_into(char* buffer, u32 capacity, const char* format, ...);
u32 format_into(char16_t* buffer, u32 capacity, const char16_t* format, ...);
u32 vformat_into(char* buffer, u32 capacity, const char* format, va_list args);
u32 vformat_into(char16_t* buffer, u32 capacity, const char16_t* format, va_list args);

// The complete output as a new text from the allocator, or null when it fails. Allocates once.
char* format_alloc(malloc_i& allocator, const char* format, ...);
char16_t* format_alloc(malloc_i& allocator, const char16_t* format, ...);
char* vformat_alloc(malloc_i& allocator, const char* format, va_list args);
char16_t* vformat_alloc(malloc_i& allocator, const char16_t* format, va_list args);

struct civil_time_t {
    u32 year;
    u32 month;  // 1-12
    u32 day;    // 1-31
    u32 hour;
    u32 minute;
    u32 second;
    u32 millisecond;
};

// Calendar fields (proleptic Gregorian, UTC) of a count of 100 ns since 1601-01-01 00:00.
civil_time_t civil_from_filetime(u64 value);

// How a value was written, as parse_value found it and format_value writes it.
namespace value_style {
inline constexpr u32 hex = 0x001;
inline constexpr u32 is_signed = 0x002;
inline constexpr u32 yes_no = 0x004;
inline constexpr u32 true_false = 0x008;
inline constexpr u32 on_off = 0x010;
inline constexpr u32 y_n = 0x020;
inline constexpr u32 t_f = 0x040;
inline constexpr u32 enable_disable = 0x080;
inline constexpr u32 enabled_disabled = 0x100;
inline constexpr u32 e_d = 0x200;
inline constexpr u32 words = 0x3FC;
}  // namespace value_style

// A number (decimal or "0x" hexadecimal, optionally signed) or a yes/no word; style optional.
i64 parse_value(const char16_t* text, u32 max, u32* style);
// Writes value in `style` with at least min_digits digits (at most 27); returns the units
// written, 0 when a word was written.
u32 format_value(char16_t* buffer, u32 capacity, u64 value, u32 style, u32 min_digits);
