// The generated simple case folding tables (base/casefold_table.cpp), private to fold_case.
#pragma once

#include "base/types.h"

namespace str::casefold {

// Code points below this limit fold by adding low_deltas[cp].
inline constexpr u32 direct_limit = 2048;
inline constexpr u32 bmp_end = 0x10000;

// Sorted by code point and padded with all-ones entries to these power-of-two sizes; the
// definitions are unsized, so a regenerated table of another size fails to compile here.
inline constexpr u32 bmp_slots = 512;
inline constexpr u32 supplementary_slots = 64;

struct bmp_pair_t {
    u16 cp;
    u16 folded;
};

struct supplementary_pair_t {
    u32 cp;
    u32 folded;
};

extern const i16 low_deltas[direct_limit];
extern const bmp_pair_t bmp_pairs[bmp_slots];
extern const supplementary_pair_t supplementary_pairs[supplementary_slots];

}  // namespace str::casefold
