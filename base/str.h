// Text operations on narrow (UTF-8, char) and wide (UTF-16, char16_t) text.
//
// Conventions shared by every operation: a text ends at its first zero unit or after `max`
// units, whichever comes first (all_units: up to the terminator); a null text is the empty text;
// an output buffer of null or capacity 0 only measures; a buffer with capacity is always left
// terminated, cutting what does not fit. Results built into a malloc_i are terminated.
#pragma once

#include "base/pool.h"
#include "base/types.h"
#include "base/utf.h"

namespace str {

bool is_empty(const char* text);
bool is_empty(const char16_t* text);
const char* or_empty(const char* text);
const char16_t* or_empty(const char16_t* text);

u32 len(const char* text);
u32 len(const char16_t* text);
u32 len_n(const char* text, u32 max);
u32 len_n(const char16_t* text, u32 max);

// Copies n units, correct for overlapping areas; a null src writes n zero units.
void move_units(char* dst, const char* src, u32 n);
void move_units(char16_t* dst, const char16_t* src, u32 n);

// Copies at most cap - 1 units of src (cut at max) and terminates; returns the units copied.
u32 copy_n(char* dst, u32 cap, const char* src, u32 max);
u32 copy_n(char16_t* dst, u32 cap, const char16_t* src, u32 max);
u32 copy(char* dst, u32 cap, const char* src);
u32 copy(char16_t* dst, u32 cap, const char16_t* src);
// copy_n behind the existing text of dst, into the capacity that remains.
u32 append_n(char16_t* dst, u32 cap, const char16_t* src, u32 max);

// A new terminated copy of len_n(text, max) units; null only when the allocator fails.
char* dup(malloc_i& allocator, const char* text, u32 max = all_units);
char16_t* dup(malloc_i& allocator, const char16_t* text, u32 max = all_units);
// The same from the heap (the caller frees); a null text gives null.
char16_t* heap_dup(const char16_t* text, u32 max = all_units);
// A heap buffer of n units whose first and last units are 0; null for n = 0.
template <class Unit>
Unit* heap_buffer(u32 n);

// Code-point order; -1, 0 or 1.
int compare(const char* a, u32 amax, const char* b, u32 bmax);
int compare(const char16_t* a, u32 amax, const char16_t* b, u32 bmax);
// Unit order after mapping a-z to A-Z.
int compare_ascii_ci(const char* a, u32 amax, const char* b, u32 bmax);
int compare_ascii_ci(const char16_t* a, u32 amax, const char16_t* b, u32 bmax);
// 0 when text begins with prefix under the ASCII rule, nonzero otherwise.
int starts_with_ascii_ci(const char16_t* text, const char16_t* prefix);
// Code-point order after Unicode 5.0 simple case folding.
int compare_ci(const char* a, u32 amax, const char* b, u32 bmax);
int compare_ci(const char16_t* a, u32 amax, const char16_t* b, u32 bmax);
// The simple case folding of one code point (bad_cp stays bad_cp).
u32 fold_case(u32 cp);

const char* find_cp(const char* text, u32 max, char ch);
const char16_t* find_cp(const char16_t* text, u32 max, char16_t ch);
const char16_t* find_last_unit(const char16_t* text, u32 max, char16_t unit);

// Wildcard matches with '*' and '?'; 1 or 0.
int glob_match(const char16_t* pattern, u32 pmax, const char16_t* text, u32 tmax);
int glob_match_ascii_ci(const char16_t* pattern, u32 pmax, const char16_t* text, u32 tmax);

// Re-encodes src into dst; returns the units the complete result needs, without terminator.
// A cut result never ends in a partial sequence.
u32 convert(char16_t* dst, u32 cap, const char* src, u32 max);
u32 convert(char* dst, u32 cap, const char16_t* src, u32 max);
char16_t* convert_dup(malloc_i& allocator, const char* src, u32 max = all_units);
// One block: a null-terminated array of pointers to the UTF-8 forms of `texts` (itself
// null-terminated), the texts behind it.
char** pack_utf8_array(malloc_i& allocator, const char16_t* const* texts);

// The value of variable `name` in a null-terminated array of "name=value" entries, or null.
const char16_t* env_find(const char16_t* const* entries, const char16_t* name);

// Zeroes every unit of text and returns its former length.
u32 wipe(char16_t* text);

// Character classes of the parsers (wide units).
constexpr bool is_digit(u32 c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(u32 c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_alnum(u32 c) { return is_digit(c) || is_ascii_letter(c); }
constexpr bool is_hex_digit(u32 c) {
    return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr bool is_blank(u32 c) { return c == 9 || c == 10 || c == 11 || c == 13 || c == 32; }
constexpr u32 ascii_lower(u32 c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
constexpr u32 ascii_upper(u32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace str
