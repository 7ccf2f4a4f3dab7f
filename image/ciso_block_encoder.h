// The block encoder of the container writer: turns one block of the image into the bytes a
// container stores for it, and their digest. One encoder per thread; each is reused for every
// block it encodes.
#pragma once

#include "base/errors.h"
#include "base/types.h"
#include "image/ciso_format.h"
#include "image/ciso_hasher.h"

// Every LZMA block is encoded with lc 3, lp 0, pb 2 (liblzma's presets): properties byte 0x5D.
inline constexpr u32 ciso_lzma_lc = 3;
inline constexpr u32 ciso_lzma_lp = 0;
inline constexpr u32 ciso_lzma_pb = 2;
inline constexpr u8 ciso_lzma_properties = u8(ciso_lzma_lc + 9 * (ciso_lzma_lp + 5 * ciso_lzma_pb));
static_assert(ciso_lzma_properties == 0x5D);

struct CisoBlockEncoding {
    u8 method;  // ciso_method_stored, _deflate or _lzma
    u32 level;  // 0 to 9: the deflate level or the LZMA preset
    u32 block_size;
    u8 hash_kind;
};

// The stored form of one block. With the deflate and LZMA methods: size 0 for an all-zero
// block, the compressed stream padded with zeros to a multiple of 32 when that is smaller than
// the block, else the block itself (size = block size). Stored blocks are always the block.
struct CisoStoredBlock {
    const u8* bytes;
    u32 size;
    u8 digest[CisoMediaRecord::index_hash_size];  // of the stored bytes; digest-size bytes used
};

class CisoBlockEncoder {
public:
    virtual void destroy() = 0;
    // Encodes `block` (block size bytes, the last block of an image padded with zeros) using
    // `scratch` (block size bytes) for the compressed stream; `out` points into one of them.
    virtual err_t encode(const u8* block, u8* scratch, CisoStoredBlock* out) = 0;

protected:
    ~CisoBlockEncoder() = default;
};

// A method, level, block size and hash kind the encoder and the format allow.
bool ciso_block_encoding_valid(const CisoBlockEncoding& encoding);

// The hasher of a hash kind (null for none): 14 when memory runs out.
err_t ciso_block_hasher_create(u8 hash_kind, CisoHasher** out);

// Stores the new encoder (null on failure): 14 when memory runs out, 87 for an encoding that is
// not valid.
err_t ciso_block_encoder_create(const CisoBlockEncoding& encoding, CisoBlockEncoder** out);
