// SHA-256 (FIPS 180-4). The compression function runs in the fastest kernel the processor
// supports: the SHA extensions, AVX2 message scheduling, or portable code.
#pragma once

#include <cstddef>

#include "base/types.h"

inline constexpr u32 sha256_digest_size = 32;
inline constexpr u32 sha256_block_size = 64;

// Compresses `blocks` consecutive 64-byte blocks into the eight state words.
using sha256_blocks_fn = void (*)(u32* state, const u8* data, size_t blocks);

struct Sha256 {
    u32 state[8];
    u64 length;                    // bytes hashed so far
    u8 buffer[sha256_block_size];  // the partial block, length % 64 bytes
    sha256_blocks_fn blocks;
};

// Starts a digest with the preferred kernel.
void sha256_init(Sha256& sha);
void sha256_update(Sha256& sha, const void* bytes, size_t length);
// Pads the message and writes the digest; start again with sha256_init.
void sha256_finish(Sha256& sha, u8* digest);
