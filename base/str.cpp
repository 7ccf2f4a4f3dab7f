// Lengths, copies and duplicates of narrow and wide text.
#include "base/str.h"

#include <cstdlib>
#include <cstring>

namespace str {

namespace {

template <class Unit>
u32 length_n(const Unit* text, u32 max) {
    if (text == nullptr) return 0;
    u32 n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

template <class Unit>
void move_n(Unit* dst, const Unit* src, u32 n) {
    if (dst == nullptr) return;
    if (src == nullptr)
        std::memset(dst, 0, size_t(n) * sizeof(Unit));
    else
        std::memmove(dst, src, size_t(n) * sizeof(Unit));
}

template <class Unit>
u32 copy_units(Unit* dst, u32 cap, const Unit* src, u32 max) {
    if (dst == nullptr || cap == 0) return 0;
    u32 n = length_n(src, max < cap ? max : cap);
    if (n >= cap) n = cap - 1;
    move_n(dst, src, n);
    dst[n] = 0;
    return n;
}

template <class Unit>
Unit* dup_units(malloc_i& allocator, const Unit* text, u32 max) {
    const u32 n = length_n(text, max);
    const u64 bytes = (u64(n) + 1) * sizeof(Unit);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* copy = static_cast<Unit*>(allocator.alloc(u32(bytes)));
    if (copy != nullptr) move_n(copy, text, n);
    return copy;
}

}  // namespace

bool is_empty(const char* text) { return text == nullptr || text[0] == 0; }
bool is_empty(const char16_t* text) { return text == nullptr || text[0] == 0; }
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }
const char16_t* or_empty(const char16_t* text) { return text != nullptr ? text : u""; }

u32 len(const char* text) { return length_n(text, all_units); }
u32 len(const char16_t* text) { return length_n(text, all_units); }
u32 len_n(const char* text, u32 max) { return length_n(text, max); }
u32 len_n(const char16_t* text, u32 max) { return length_n(text, max); }

void move_units(char* dst, const char* src, u32 n) { move_n(dst, src, n); }
void move_units(char16_t* dst, const char16_t* src, u32 n) { move_n(dst, src, n); }

u32 copy_n(char* dst, u32 cap, const char* src, u32 max) { return copy_units(dst, cap, src, max); }
u32 copy_n(char16_t* dst, u32 cap, const char16_t* src, u32 max) {
    return copy_units(dst, cap, src, max);
}
u32 copy(char* dst, u32 cap, const char* src) { return copy_units(dst, cap, src, all_units); }
u32 copy(char16_t* dst, u32 cap, const char16_t* src) {
    return copy_units(dst, cap, src, all_units);
}

u32 append_n(char16_t* dst, u32 cap, const char16_t* src, u32 max) {
    if (dst == nullptr || cap == 0) return 0;
    // Stopping at cap - 1 leaves at least one unit for the terminator, even when dst has no zero
    // within its capacity. With cap 8 and "abc" in dst, 5 units remain, so up to 4 are appended;
    // the result counts only those.
    const u32 used = length_n(dst, cap - 1);
    return copy_units(dst + used, cap - used, src, max);
}

char* dup(malloc_i& allocator, const char* text, u32 max) {
    return dup_units(allocator, text, max);
}
char16_t* dup(malloc_i& allocator, const char16_t* text, u32 max) {
    return dup_units(allocator, text, max);
}

char16_t* heap_dup(const char16_t* text, u32 max) {
    if (text == nullptr) return nullptr;
    kv_heap_ma_c heap;
    return dup_units(heap, text, max);
}

template <class Unit>
Unit* heap_buffer(u32 n) {
    if (n == 0) return nullptr;
    auto* buffer = static_cast<Unit*>(std::malloc(size_t(n) * sizeof(Unit)));
    if (buffer != nullptr) buffer[0] = buffer[n - 1] = 0;
    return buffer;
}
template char* heap_buffer<char>(u32);
template char16_t* heap_buffer<char16_t>(u32);

const char16_t* find_last_unit(const char16_t* text, u32 max, char16_t unit) {
    const char16_t* found = nullptr;
    // The end is not known in advance, so the scan runs forward and each later match replaces the
    // earlier one. Searching for unit 0 gives null, since the terminator ends the loop.
    for (u32 i = 0; text != nullptr && i < max && text[i] != 0; ++i)
        if (text[i] == unit) found = text + i;
    return found;
}

u32 wipe(char16_t* text) {
    // The length must be taken before the units are zeroed, as it would be 0 afterwards. Units
    // behind the first terminator keep their contents.
    const u32 n = length_n(text, all_units);
    move_n(text, static_cast<const char16_t*>(nullptr), n);
    return n;
}

}  // namespace str
