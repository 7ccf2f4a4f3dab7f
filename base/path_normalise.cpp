// Normalisation walks the components backwards: a run of dots raises the count of levels to
// go up, and each later (that is, earlier in the path) component pays one level off instead of
// being kept. That gives the same result as removing written components going forwards, but
// needs no memory of where each written component began, so a result that does not fit the
// buffer is still measured exactly. The kept components are then written backwards from the
// end of their region.
#include "base/path.h"
#include "base/str.h"

namespace {

constexpr u32 first_capacity = 100;

struct component_t {
    u32 start;
    u32 length;
};

// The component ending before `end` (skipping separators), or false at `begin`.
bool previous_component(const char16_t* path, u32 begin, u32* end, component_t* component) {
    u32 i = *end;
    while (i > begin && is_path_separator(path[i - 1])) --i;
    if (i == begin) return false;
    u32 start = i;
    while (start > begin && !is_path_separator(path[start - 1])) --start;
    *component = {start, i - start};
    *end = start;
    return true;
}

// Whether a component is ".", a run of n >= 2 dots (going up n - 1 levels), or a name.
enum class dots_t { none, dot, up };
dots_t dots_of(const char16_t* text, u32 length, u32* levels) {
    for (u32 i = 0; i < length; ++i)
        if (text[i] != u'.') return dots_t::none;
    *levels = length - 1;
    return length == 1 ? dots_t::dot : dots_t::up;
}

// The next component before `end` that is kept: "." is dropped, a run of dots adds to the
// `pending` levels and each name pays one of them off. False at `begin`; `pending` then holds
// the levels left to go up.
bool previous_kept(const char16_t* path, u32 begin, u32* end, component_t* c, u32* pending) {
    while (previous_component(path, begin, end, c)) {
        u32 levels = 0;
        switch (dots_of(path + c->start, c->length, &levels)) {
            case dots_t::dot:
                break;
            case dots_t::up:
                *pending += levels;
                break;
            case dots_t::none:
                if (*pending == 0) return true;
                --*pending;
                break;
        }
    }
    return false;
}

// Stores units at positions below capacity - 1, so that a terminator always fits.
class output_c {
public:
    output_c(char16_t* buffer, u32 capacity) : buffer_(buffer), capacity_(capacity) {}
    void put(u32 at, char16_t unit) {
        if (buffer_ != nullptr && at + 1 < capacity_) buffer_[at] = unit;
    }
    void put(u32 at, const char16_t* text, u32 length) {
        for (u32 i = 0; i < length; ++i) put(at + i, text[i]);
    }
    void terminate(u32 length) {
        if (buffer_ != nullptr && capacity_ > 0)
            buffer_[length < capacity_ ? length : capacity_ - 1] = 0;
    }

private:
    char16_t* buffer_;
    u32 capacity_;
};

}  // namespace

u32 path_normalise(const char16_t* path, u32 root_length, bool rooted, char16_t* buffer,
                   u32 capacity) {
    path = str::or_empty(path);
    const u32 length = str::len(path);
    if (root_length > length) root_length = length;

    // First pass: which components stay, and how long they are together.
    u32 kept = 0, kept_units = 0, pending = 0;
    component_t c;
    for (u32 end = length; previous_kept(path, root_length, &end, &c, &pending);) {
        ++kept;
        kept_units += c.length;
    }
    const u32 leading_ups = root_length == 0 && !rooted ? pending : 0;

    output_c out(buffer, capacity);
    u32 at = 0;
    for (; at < root_length; ++at) out.put(at, is_path_separator(path[at]) ? u'\\' : path[at]);
    if (rooted) out.put(at++, u'\\');
    for (u32 i = 0; i < leading_ups; ++i, at += 3) out.put(at, u"..\\", 3);

    // Second pass: the kept components, written from the end of their region backwards.
    const u32 region_end = at + kept_units + (kept > 0 ? kept - 1 : 0);
    u32 write_end = region_end, left = kept;
    pending = 0;
    for (u32 end = length; left > 0 && previous_kept(path, root_length, &end, &c, &pending);) {
        write_end -= c.length;
        out.put(write_end, path + c.start, c.length);
        if (--left > 0) out.put(--write_end, u'\\');
    }
    at = region_end;

    // Step 4: an empty result is "."; a trailing separator of the input is kept.
    if (at == 0) out.put(at++, u'.');
    const bool ends_with_separator = kept == 0 && (leading_ups > 0 || rooted);
    if (length > 0 && is_path_separator(path[length - 1]) && !ends_with_separator)
        out.put(at++, u'\\');
    out.terminate(at);
    return at;
}

char16_t* path_normalise_dup(malloc_i& allocator, const char16_t* path) {
    u32 root_length = 0;
    bool rooted = false;
    if (path_split(path, &root_length, &rooted, nullptr, nullptr) != err::success) return nullptr;
    char16_t first[first_capacity];
    const u32 needed = path_normalise(path, root_length, rooted, first, first_capacity);
    if (needed < first_capacity) return str::dup(allocator, first, needed);
    if (needed >= 0x7FFFFFFFu) return nullptr;
    auto* result = static_cast<char16_t*>(allocator.alloc((needed + 1) * sizeof(char16_t)));
    if (result != nullptr) path_normalise(path, root_length, rooted, result, needed + 1);
    return result;
}
