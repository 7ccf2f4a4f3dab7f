// Tables and texts joined at compile time: commands that share another's options list them
// once, in the other's file.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// The texts one after another, with one terminating zero.
template <std::size_t... n>
constexpr std::array<char, (n + ...) - sizeof...(n) + 1> joined_text(const char (&... parts)[n]) {
    std::array<char, (n + ...) - sizeof...(n) + 1> out{};
    std::size_t at = 0;
    ((std::copy_n(parts, n - 1, out.begin() + at), at += n - 1), ...);
    return out;
}

// The entries of both tables, the first's first.
template <typename T, std::size_t a, std::size_t b>
constexpr std::array<T, a + b> joined_table(const T (&first)[a], const T (&second)[b]) {
    std::array<T, a + b> out{};
    std::copy_n(first, a, out.begin());
    std::copy_n(second, b, out.begin() + a);
    return out;
}
