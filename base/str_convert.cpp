// Conversion between narrow (UTF-8) and wide (UTF-16) text.
#include "base/str.h"

namespace str {

namespace {

// convert_dup converts into this many units on the stack first, so short texts convert once.
constexpr u32 local_units = 100;

// Only whole code points are stored, and only those that leave room for the terminator.
// Runs of ASCII, the bulk of scripts and names, are copied unit for unit.
template <class Out, class In>
u32 convert_units(Out* dst, u32 cap, const In* src, u32 max) {
    if (dst == nullptr) cap = 0;
    if (src == nullptr) max = 0;
    u32 in = 0;
    u32 out = 0;
    u32 kept = 0;
    for (;;) {
        for (; in < max && is_ascii_unit(src[in]); ++in, ++out)
            if (u64(out) + 1 < cap) {
                dst[out] = Out(src[in]);
                kept = out + 1;
            }
        const u32 cp = decode_cp(src, max, &in);
        if (cp == 0) break;
        const bool fits = u64(out) + encoded_units(Out{}, cp) < cap;
        encode_cp(fits ? dst : nullptr, cap, &out, cp);
        if (fits) kept = out;
    }
    if (cap != 0) dst[kept] = 0;
    return out;
}

void* alloc_bytes(malloc_i& allocator, u64 bytes) {
    return bytes <= 0xFFFFFFFFu ? allocator.alloc(u32(bytes)) : nullptr;
}

}  // namespace

u32 convert(char16_t* dst, u32 cap, const char* src, u32 max) {
    return convert_units(dst, cap, src, max);
}
u32 convert(char* dst, u32 cap, const char16_t* src, u32 max) {
    return convert_units(dst, cap, src, max);
}

char16_t* convert_dup(malloc_i& allocator, const char* src, u32 max) {
    char16_t local[local_units];
    const u32 n = convert(local, local_units, src, max);
    auto* result = static_cast<char16_t*>(alloc_bytes(allocator, (u64(n) + 1) * sizeof(char16_t)));
    if (result == nullptr) return nullptr;
    if (n < local_units)
        move_units(result, local, n);
    else
        convert(result, n + 1, src, max);
    return result;
}

char** pack_utf8_array(malloc_i& allocator, const char16_t* const* texts) {
    u64 count = 0;
    u64 text_bytes = 0;
    for (; texts != nullptr && texts[count] != nullptr; ++count)
        text_bytes += u64(convert(nullptr, 0, texts[count], all_units)) + 1;
    const u64 pointer_bytes = (count + 1) * sizeof(char*);
    auto** array = static_cast<char**>(alloc_bytes(allocator, pointer_bytes + text_bytes));
    if (array == nullptr) return nullptr;
    // The allocator's zero filling leaves slot `count` null.
    char* next = reinterpret_cast<char*>(array) + pointer_bytes;
    u32 room = u32(text_bytes);
    for (u64 i = 0; i < count; ++i) {
        array[i] = next;
        const u32 used = convert(next, room, texts[i], all_units) + 1;
        next += used;
        room -= used;
    }
    return array;
}

}  // namespace str
