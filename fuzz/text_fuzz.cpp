// The text library and the code-page conversions on fuzzed texts, limits and capacities.
//
// Input: flags, u16 capacity, u32 maximum of A, u32 maximum of B, u16 length of A, the bytes of
// A, then the bytes of B. Each text is used as narrow units (its bytes) and as wide units
// (little-endian pairs), in a block of exactly its length: unterminated with a maximum within
// it, or terminated (flags bits 0 and 1) with any maximum.
//
// Besides running without faults: counts must not depend on the capacity, cut outputs must be
// terminated and be the start of the whole output ending on a character boundary, comparisons
// must be antisymmetric, and both wildcard matches must agree with a plain dynamic-programming
// match of the same characters.
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/codepage.h"
#include "base/str.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr u32 capacity_limit = 4096;
// The reference wildcard match takes pattern * text steps.
constexpr size_t max_reference_chars = 512;

template <class Unit>
struct Limited {
    ExactText<Unit> text;
    u32 max;
};

template <class Unit>
Limited<Unit> limit(ExactText<Unit> text, u32 max, bool terminated) {
    if (!terminated && max > text.length) max = text.length;
    return {std::move(text), max};
}

// The units a source of `In` units converts to, at each character boundary.
template <class Out, class In>
std::vector<u32> boundaries(const In* src, u32 max) {
    std::vector<u32> at{0};
    u32 pos = 0;
    for (u32 cp; (cp = str::decode_cp(src, max, &pos)) != 0;)
        at.push_back(at.back() + str::encoded_units(Out{}, cp));
    return at;
}

// Checks a capacity-bound output: the count, the terminator, the content against the whole
// output and, where the outputs are cut only on character boundaries, the cut itself.
template <class Out>
void check_cut(u32 count, u32 needed, const Out* cut, u32 capacity, const Out* whole,
               const std::vector<u32>* cut_points) {
    fuzz_check(count == needed, "the count does not depend on the capacity");
    if (capacity == 0) return;
    const u32 kept = str::len_n(cut, capacity);
    fuzz_check(kept < capacity, "the output is terminated");
    fuzz_check(kept <= needed && std::memcmp(cut, whole, kept * sizeof(Out)) == 0,
               "a cut output is the start of the whole one");
    if (cut_points == nullptr) return;
    u32 expected = 0;
    for (u32 point : *cut_points)
        if (point < capacity) expected = point;
    fuzz_check(kept == expected, "a cut keeps every whole character that fits");
}

template <class Out, class In>
void check_convert(const Limited<In>& src, u32 capacity) {
    const u32 needed = str::convert(static_cast<Out*>(nullptr), 0, src.text.get(), src.max);
    auto whole = std::make_unique<Out[]>(needed + 1);
    fuzz_check(str::convert(whole.get(), needed + 1, src.text.get(), src.max) == needed,
               "a whole conversion");
    auto cut = std::make_unique<Out[]>(capacity != 0 ? capacity : 1);
    const u32 count =
        str::convert(capacity != 0 ? cut.get() : nullptr, capacity, src.text.get(), src.max);
    const std::vector<u32> points = boundaries<Out>(src.text.get(), src.max);
    fuzz_check(points.back() == needed, "the count is the sum of the characters");
    check_cut(count, needed, cut.get(), capacity, whole.get(), &points);
}

template <class Unit>
void check_compare(const Limited<Unit>& a, const Limited<Unit>& b) {
    const int ab = str::compare_ci(a.text.get(), a.max, b.text.get(), b.max);
    const int ba = str::compare_ci(b.text.get(), b.max, a.text.get(), a.max);
    fuzz_check(ab == -ba && ab >= -1 && ab <= 1, "compare_ci is antisymmetric");
    fuzz_check(str::compare_ci(a.text.get(), a.max, a.text.get(), a.max) == 0,
               "compare_ci of a text with itself");
}

// The characters the matcher reads, up to its end.
std::vector<u32> glob_chars(const Limited<char16_t>& t, bool ascii_ci) {
    std::vector<u32> chars;
    u32 pos = 0;
    for (;;) {
        u32 c;
        if (ascii_ci) {
            if (t.text.get() == nullptr || pos >= t.max || t.text.get()[pos] == 0) break;
            c = str::ascii_upper(t.text.get()[pos++]);
        } else {
            c = str::decode_cp(t.text.get(), t.max, &pos);
            if (c == 0) break;
        }
        chars.push_back(c);
    }
    return chars;
}

bool reference_match(const std::vector<u32>& p, const std::vector<u32>& t) {
    // matched[j]: the pattern read so far matches the first j characters of the text.
    std::vector<u8> matched(t.size() + 1, 0);
    matched[0] = 1;
    for (u32 c : p) {
        std::vector<u8> next(t.size() + 1, 0);
        for (size_t j = 0; j <= t.size(); ++j) {
            if (c == '*')
                next[j] = matched[j] || (j > 0 && next[j - 1]);
            else if (j > 0)
                next[j] = matched[j - 1] && (c == '?' || c == t[j - 1]);
        }
        matched.swap(next);
    }
    return matched[t.size()];
}

void check_glob(const Limited<char16_t>& pattern, const Limited<char16_t>& text) {
    for (bool ascii_ci : {false, true}) {
        const int got =
            ascii_ci ? str::glob_match_ascii_ci(pattern.text.get(), pattern.max, text.text.get(),
                                                text.max)
                     : str::glob_match(pattern.text.get(), pattern.max, text.text.get(), text.max);
        const std::vector<u32> p = glob_chars(pattern, ascii_ci);
        const std::vector<u32> t = glob_chars(text, ascii_ci);
        if (p.size() <= max_reference_chars && t.size() <= max_reference_chars)
            fuzz_check(got == (reference_match(p, t) ? 1 : 0),
                       "the wildcard match agrees with the reference");
    }
}

// The entries are the lines of the wide text, each in a terminated block of its own.
void check_env(const ExactText<char16_t>& lines, const ExactText<char16_t>& name) {
    std::vector<ExactText<char16_t>> entries;
    u32 start = 0;
    for (u32 i = 0; i <= lines.length; ++i) {
        if (i < lines.length && lines.get()[i] != u'\n') continue;
        entries.push_back(exact_text(lines.get() + start, i - start, true));
        start = i + 1;
    }
    std::vector<const char16_t*> array;
    for (const ExactText<char16_t>& e : entries) array.push_back(e.get());
    array.push_back(nullptr);
    const char16_t* value = str::env_find(array.data(), name.get());
    if (value == nullptr) return;
    bool inside = false;
    for (const ExactText<char16_t>& e : entries)
        inside = inside || (value >= e.get() && value <= e.get() + e.length);
    fuzz_check(inside, "env_find returns a value inside an entry");
}

template <class Out, class In, class Convert>
void check_code_page(Convert convert, const Limited<In>& src, u32 capacity) {
    const u32 needed = convert(nullptr, 0, src.text.get(), src.max);
    auto whole = std::make_unique<Out[]>(needed + 1);
    fuzz_check(convert(whole.get(), needed + 1, src.text.get(), src.max) == needed,
               "a whole code-page conversion");
    auto cut = std::make_unique<Out[]>(capacity != 0 ? capacity : 1);
    const u32 count =
        convert(capacity != 0 ? cut.get() : nullptr, capacity, src.text.get(), src.max);
    check_cut(count, needed, cut.get(), capacity, whole.get(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    const bool a_terminated = flags & 1;
    const bool b_terminated = flags & 2;
    const u32 capacity = input.number<u16>() % capacity_limit;
    const u32 a_max = input.number<u32>();
    const u32 b_max = input.number<u32>();
    const std::vector<u8> a_bytes = input.bytes(input.number<u16>());
    const std::vector<u8> b_bytes = input.rest();

    const Limited<char> a = limit(narrow_text(a_bytes, a_terminated), a_max, a_terminated);
    const Limited<char> b = limit(narrow_text(b_bytes, b_terminated), b_max, b_terminated);
    const Limited<char16_t> wa = limit(wide_text(a_bytes, a_terminated), a_max, a_terminated);
    const Limited<char16_t> wb = limit(wide_text(b_bytes, b_terminated), b_max, b_terminated);

    check_convert<char16_t>(a, capacity);
    check_convert<char>(wb, capacity);
    check_compare(a, b);
    check_compare(wa, wb);
    check_glob(wa, wb);
    check_env(wide_text(b_bytes, false), wide_text(a_bytes, true));

    check_code_page<char>(ansi_to_utf8, a, capacity);
    check_code_page<char16_t>(ansi_to_wide, a, capacity);
    check_code_page<char>(wide_to_ansi, wb, capacity);
    kv_heap_ma_c heap;
    const ExactText<char> terminated = narrow_text(a_bytes, true);
    std::free(ansi_to_wide_dup(heap, terminated.get()));
    return 0;
}
