// The LZMA block decoder: raw LZMA streams described by the classic 13-byte LZMA header, decoded
// in one call into a destination of known size. Used for LZMA image blocks and for the
// launcher's compressed resources.
#pragma once

#include "base/types.h"

// Result codes of the decoder (its own numbering, not system error codes).
namespace lzma_result {
inline constexpr u32 ok = 0;
inline constexpr u32 bad_parameter = 4;
inline constexpr u32 out_of_memory = 6;  // also an unpacked size above lzma_max_unpacked_size
inline constexpr u32 output_limit = 11;
inline constexpr u32 corrupt = 17;  // corrupt data, unsupported properties, input ended early
}  // namespace lzma_result

// The 13-byte header: properties byte lc + 9 * (lp + 5 * pb), u32 dictionary size, u64 unpacked
// size, little-endian.
inline constexpr u32 lzma_header_size = 13;
inline constexpr u32 lzma_header_dictionary = 1;
inline constexpr u32 lzma_header_unpacked = 5;
inline constexpr u64 lzma_max_unpacked_size = 0x7FFFFFFF;

class LzmaBlockDecompressor {
public:
    // Destroys this decoder.
    virtual void release() = 0;
    // Decodes a raw stream that must end where the destination is full, or earlier with an end
    // marker. `produced` (may be null) receives the bytes written, 0 after a failure.
    virtual u32 decode(const void* source, u32 source_length, void* destination,
                       u32 destination_length, u32* produced) = 0;
    // The third operation: the destructor, which with delete also frees the object.
    virtual ~LzmaBlockDecompressor() = default;
};

// Creates a decoder from a 13-byte header and reports its unpacked size (0 on failure) when
// `unpacked_size` is given. Stores null on failure.
u32 lzma_block_decompressor_create(const u8* header, LzmaBlockDecompressor** out,
                                   u32* unpacked_size);

// How a result of liblzma is reported by the decoder.
u32 lzma_block_result(int liblzma_result);
