// The body of an "lzmafile" resource: the 13-byte LZMA header (properties byte, u32 dictionary
// size, u64 unpacked size, little-endian) and the raw LZMA stream of liblzma's raw LZMA1
// encoder, which the launcher unpacks with its LZMA block decoder. Only liblzma and headers
// are needed, so host tools of the build can compile this file by itself.
#pragma once

#include "base/errors.h"
#include "base/types.h"

inline constexpr u32 lzmafile_preset = 6;  // lc 3, lp 0, pb 2

// The most bytes lzmafile_encode writes for `size` bytes of input.
u64 lzmafile_bound(u32 size);

// Encodes `size` bytes (1 to 0x7FFFFFFE, what the launcher unpacks) into `out`: 0 with the
// body's size in `produced`, 87 for a size outside that range, 39 when `capacity` is too
// small, 14 when liblzma finds no memory.
err_t lzmafile_encode(const u8* data, u32 size, u8* out, u32 capacity, u32* produced);
