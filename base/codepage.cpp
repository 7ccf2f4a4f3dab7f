// The conversion walks, one character at a time through the code page's single-character
// services (codepage_platform.h).
#include "base/codepage.h"

#include <cstring>

#include "base/codepage_platform.h"
#include "base/utf.h"

namespace {

// What a character cut off by the end of the input, or one that does not convert, becomes.
constexpr u32 replacement_cp = 0xFFFF;
// What a character the code page cannot represent becomes.
constexpr char unrepresentable = 0x7F;
constexpr u32 dup_buffer_units = 100;
// A UTF-8 or UTF-16 form of one code point.
constexpr u32 max_units_per_cp = 6;

// Collects whole characters while they fit together with the terminator, and counts every
// character. The running total includes a character that did not fit, so no later one fits.
template <class Unit>
class output_c {
public:
    output_c(Unit* out, u32 size) : out_(out), size_(out == nullptr ? 0 : size) {}

    void append(const Unit* units, u32 count) {
        if (u64(total_) + count < size_) {
            std::memcpy(out_ + written_, units, count * sizeof(Unit));
            written_ += count;
        }
        total_ += count;
    }

    u32 finish() {
        if (size_ != 0) out_[written_] = 0;
        return total_;
    }

private:
    Unit* out_;
    u32 size_;
    u32 written_ = 0;
    u32 total_ = 0;
};

// Whether the character of `length` bytes at pos reaches past the input: past the given length,
// or across a NUL that ends it.
bool reaches_past_end(const char* in, u32 in_length, u32 pos, u32 length) {
    if (u64(pos) + length > in_length) return true;
    for (u32 i = 1; i < length; ++i)
        if (in[pos + i] == 0) return true;
    return false;
}

template <class Unit>
u32 ansi_to(Unit* out, u32 out_size, const char* in, u32 in_length) {
    output_c<Unit> output(out, out_size);
    if (in == nullptr) in_length = 0;
    u32 pos = 0;
    while (pos < in_length && in[pos] != 0) {
        u32 length = codepage::ansi_char_length(u8(in[pos]));
        const bool cut = reaches_past_end(in, in_length, pos, length);
        u32 cp = cut ? str::bad_cp : codepage::ansi_char_decode(in + pos, length);
        if (cp == str::bad_cp) {
            cp = replacement_cp;
            length = 1;
        }
        Unit units[max_units_per_cp];
        u32 count = 0;
        str::encode_cp(units, max_units_per_cp, &count, cp);
        output.append(units, count);
        if (cut) break;
        pos += length;
    }
    return output.finish();
}

}  // namespace

u32 ansi_to_utf8(char* out, u32 out_size, const char* in, u32 in_length) {
    return ansi_to(out, out_size, in, in_length);
}

u32 ansi_to_wide(char16_t* out, u32 out_size, const char* in, u32 in_length) {
    return ansi_to(out, out_size, in, in_length);
}

char16_t* ansi_to_wide_dup(malloc_i& allocator, const char* in) {
    char16_t local[dup_buffer_units];
    const u32 length = ansi_to_wide(local, dup_buffer_units, in, all_units);
    // A block size that does not fit the allocator's argument cannot be had.
    if (length >= all_units / sizeof(char16_t)) return nullptr;
    auto* copy = static_cast<char16_t*>(allocator.alloc((length + 1) * sizeof(char16_t)));
    if (copy == nullptr) return nullptr;
    if (length < dup_buffer_units)
        std::memcpy(copy, local, (length + 1) * sizeof(char16_t));
    else
        ansi_to_wide(copy, length + 1, in, all_units);
    return copy;
}

u32 wide_to_ansi(char* out, u32 out_size, const char16_t* in, u32 in_length) {
    output_c<char> output(out, out_size);
    u32 pos = 0;
    // An unpaired surrogate decodes to bad_cp, above every code point.
    while (const u32 cp = str::decode_cp(in, in_length, &pos)) {
        char bytes[codepage::max_ansi_char];
        u32 count = cp <= 0xFFFF ? codepage::ansi_char_encode(char16_t(cp), bytes) : 0;
        if (count == 0) {
            bytes[0] = unrepresentable;
            count = 1;
        }
        output.append(bytes, count);
    }
    return output.finish();
}
