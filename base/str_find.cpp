// Searching narrow and wide text by code point.
#include "base/str.h"

namespace str {

namespace {

// The first code point equal to `wanted` starts at the returned unit; the terminator is never
// found, so a zero `wanted` gives null.
template <class Unit>
const Unit* find_code_point(const Unit* text, u32 max, u32 wanted) {
    u32 pos = 0;
    for (;;) {
        const u32 start = pos;
        const u32 cp = decode_cp(text, max, &pos);
        if (cp == 0) return nullptr;
        if (cp == wanted) return text + start;
    }
}

}  // namespace

const char* find_cp(const char* text, u32 max, char ch) {
    return find_code_point(text, max, u8(ch));
}
const char16_t* find_cp(const char16_t* text, u32 max, char16_t ch) {
    return find_code_point(text, max, ch);
}

}  // namespace str
