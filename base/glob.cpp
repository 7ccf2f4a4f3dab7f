// Wildcard matching: '*' matches any run of characters (also none), '?' exactly one.
#include "base/str.h"

namespace str {

namespace {

// Only the newest '*' is ever retried with a longer run. Retrying an earlier one cannot help:
// it only moves the later '*' to a text position from which every continuation has already
// failed. So one back-track point gives the answer of the full search in time linear in the
// text for each '*', where a stack of points for every '*' takes exponential time to fail.
struct backtrack_point_t {
    u32 pattern_pos;  // at the '*'
    u32 text_pos;     // behind the character the retry lets the '*' take
};

// The next character and the position behind it; 0 at the end.
using read_fn = u32 (*)(const char16_t* text, u32 max, u32* pos);

u32 read_unit_ascii_ci(const char16_t* text, u32 max, u32* pos) {
    const u32 p = *pos;
    if (text == nullptr || p >= max || text[p] == 0) return 0;
    *pos = p + 1;
    return ascii_upper(text[p]);
}

int match(const char16_t* pattern, u32 pmax, const char16_t* text, u32 tmax, read_fn read) {
    backtrack_point_t point{};
    bool stored = false;
    u32 ppos = 0;
    u32 tpos = 0;
    for (;;) {
        u32 pnext = ppos;
        u32 tnext = tpos;
        const u32 p = read(pattern, pmax, &pnext);
        const u32 t = read(text, tmax, &tnext);
        if (p == '*') {
            stored = t != 0;
            point = {ppos, tnext};
            ppos = pnext;
        } else if (p != 0 && (t == p || (p == '?' && t != 0))) {
            ppos = pnext;
            tpos = tnext;
        } else if (p == 0 && t == 0) {
            return 1;
        } else if (stored) {
            stored = false;
            ppos = point.pattern_pos;
            tpos = point.text_pos;
        } else {
            return 0;
        }
    }
}

}  // namespace

int glob_match(const char16_t* pattern, u32 pmax, const char16_t* text, u32 tmax) {
    return match(pattern, pmax, text, tmax, decode_cp);
}

int glob_match_ascii_ci(const char16_t* pattern, u32 pmax, const char16_t* text, u32 tmax) {
    return match(pattern, pmax, text, tmax, read_unit_ascii_ci);
}

}  // namespace str
