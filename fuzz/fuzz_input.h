// What the fuzz targets share: reading an input front to back, and texts in heap blocks of
// exactly their size, so that AddressSanitizer sees every read beyond them.
//
// Numbers are little-endian and read as 0 once the input is used up, so that every input, however
// short, drives a whole run. Fields come first and the bulk (a format, a script, an image) last,
// which keeps seeds readable: a header of a few bytes, then the text or image as it stands.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/byte_order.h"
#include "base/types.h"

class FuzzInput {
public:
    FuzzInput(const u8* data, size_t size) : data_(data), size_(size) {}

    size_t left() const { return size_ - pos_; }

    template <class T>
    T number() {
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) value = T(value | T(T(byte()) << (8 * i)));
        return value;
    }

    // Up to n bytes.
    std::vector<u8> bytes(size_t n) {
        if (n > left()) n = left();
        std::vector<u8> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    // A length byte, then that many bytes.
    std::vector<u8> counted() { return bytes(byte()); }
    // The bytes up to a zero byte, which is consumed, or to the end.
    std::vector<u8> until_zero() {
        const void* zero = std::memchr(data_ + pos_, 0, left());
        const size_t n =
            zero != nullptr ? size_t(static_cast<const u8*>(zero) - (data_ + pos_)) : left();
        std::vector<u8> out = bytes(n);
        if (left() != 0) ++pos_;
        return out;
    }
    std::vector<u8> rest() { return bytes(left()); }

private:
    u8 byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    const u8* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A text of n units in a block of exactly n units (or n + 1 with a terminator), whatever the
// units hold; a block for an empty unterminated text still has one unit, never read.
template <class Unit>
struct ExactText {
    std::unique_ptr<Unit[]> units;
    u32 length;

    Unit* get() const { return units.get(); }
};

template <class Unit>
ExactText<Unit> exact_text(const Unit* from, size_t n, bool terminated) {
    ExactText<Unit> text{std::make_unique<Unit[]>(n + (terminated || n == 0 ? 1 : 0)), u32(n)};
    if (n != 0) std::memcpy(text.units.get(), from, n * sizeof(Unit));
    return text;
}

// The bytes in a block of exactly their size (none for no bytes).
inline std::unique_ptr<u8[]> exact_bytes(const u8* from, size_t n) {
    auto block = std::make_unique<u8[]>(n);
    if (n != 0) std::memcpy(block.get(), from, n);
    return block;
}

// The bytes as narrow units, or as little-endian wide units (an odd last byte is dropped).
inline ExactText<char> narrow_text(const std::vector<u8>& bytes, bool terminated) {
    return exact_text(reinterpret_cast<const char*>(bytes.data()), bytes.size(), terminated);
}
inline ExactText<char16_t> wide_text(const std::vector<u8>& bytes, bool terminated) {
    std::vector<char16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = load_le16(bytes.data() + 2 * i);
    return exact_text(units.data(), units.size(), terminated);
}

// A run ends here when an invariant of the code under test does not hold: the fuzzer records
// the input as a crash.
inline void fuzz_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
