// Comparisons of narrow and wide text.
#include <type_traits>

#include "base/casefold_table.h"
#include "base/str.h"

namespace str {

namespace {

// Units are widened through the unsigned `Code`, so a narrow byte of 0x80 or more sorts above
// ASCII instead of turning negative. A null text, or one at its maximum, reads as 0, which puts
// "ab" before "abc".
template <class Unit>
int compare_units_ascii_ci(const Unit* a, u32 amax, const Unit* b, u32 bmax) {
    using Code = std::make_unsigned_t<Unit>;
    for (u32 i = 0;; ++i) {
        const u32 ca = a != nullptr && i < amax ? ascii_upper(Code(a[i])) : 0;
        const u32 cb = b != nullptr && i < bmax ? ascii_upper(Code(b[i])) : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

template <class Pair, u32 slots>
const Pair* find_pair(const Pair (&pairs)[slots], u32 cp) {
    static_assert((slots & (slots - 1)) == 0, "bisection needs a power-of-two table");
    u32 i = 0;
    for (u32 step = slots / 2; step > 0; step /= 2)
        if (pairs[i + step].cp <= cp) i += step;
    return pairs[i].cp == cp ? &pairs[i] : nullptr;
}

u32 same_case(u32 cp) { return cp; }

// Code-point order of two texts after mapping every code point through `fold`. Where both
// texts go on in ASCII the units are the code points.
template <class Unit>
int compare_code_points(const Unit* a, u32 amax, const Unit* b, u32 bmax, u32 (*fold)(u32)) {
    using Code = std::make_unsigned_t<Unit>;
    if (a == nullptr) amax = 0;
    if (b == nullptr) bmax = 0;
    u32 apos = 0;
    u32 bpos = 0;
    for (;;) {
        const bool ascii =
            apos < amax && bpos < bmax && is_ascii_unit(a[apos]) && is_ascii_unit(b[bpos]);
        const u32 ca = fold(ascii ? Code(a[apos++]) : decode_cp(a, amax, &apos));
        const u32 cb = fold(ascii ? Code(b[bpos++]) : decode_cp(b, bmax, &bpos));
        // Surrogate pairs sort above 0xFFFF although their units are smaller: 0xD800 0xDC00
        // decodes to 0x10000. Malformed input sorts after valid text, and two malformed units
        // compare equal whatever their values.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace

u32 fold_case(u32 cp) {
    using namespace casefold;
    // The sum is signed so that a delta can also lower the code point.
    if (cp < direct_limit) return u32(i32(cp) + low_deltas[cp]);
    if (cp < bmp_end) {
        const bmp_pair_t* pair = find_pair(bmp_pairs, cp);
        return pair != nullptr ? pair->folded : cp;
    }
    // The all-ones padding maps bad_cp to itself, so the error value stays unfolded.
    const supplementary_pair_t* pair = find_pair(supplementary_pairs, cp);
    return pair != nullptr ? pair->folded : cp;
}

int compare(const char* a, u32 amax, const char* b, u32 bmax) {
    return compare_code_points(a, amax, b, bmax, same_case);
}
int compare(const char16_t* a, u32 amax, const char16_t* b, u32 bmax) {
    return compare_code_points(a, amax, b, bmax, same_case);
}

int compare_ci(const char* a, u32 amax, const char* b, u32 bmax) {
    return compare_code_points(a, amax, b, bmax, fold_case);
}
int compare_ci(const char16_t* a, u32 amax, const char16_t* b, u32 bmax) {
    return compare_code_points(a, amax, b, bmax, fold_case);
}

int compare_ascii_ci(const char* a, u32 amax, const char* b, u32 bmax) {
    return compare_units_ascii_ci(a, amax, b, bmax);
}
int compare_ascii_ci(const char16_t* a, u32 amax, const char16_t* b, u32 bmax) {
    return compare_units_ascii_ci(a, amax, b, bmax);
}

// Limiting both sides to the prefix length makes 0 mean that the text begins with it. A shorter
// text ends the comparison at its terminator, and an empty prefix matches.
int starts_with_ascii_ci(const char16_t* text, const char16_t* prefix) {
    const u32 n = len(prefix);
    return compare_units_ascii_ci(text, n, prefix, n);
}

}  // namespace str
