// Comparisons of narrow and wide text.
#include "base/str.h"

#include <type_traits>

namespace str {

namespace {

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

}  // namespace

int compare_ascii_ci(const char* a, u32 amax, const char* b, u32 bmax) {
    return compare_units_ascii_ci(a, amax, b, bmax);
}
int compare_ascii_ci(const char16_t* a, u32 amax, const char16_t* b, u32 bmax) {
    return compare_units_ascii_ci(a, amax, b, bmax);
}

int starts_with_ascii_ci(const char16_t* text, const char16_t* prefix) {
    const u32 n = len(prefix);
    return compare_units_ascii_ci(text, n, prefix, n);
}

}  // namespace str
