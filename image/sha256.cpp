/*
 * Computes SHA-256 incrementally over a context that the caller owns. Init loads the starting
 * state and picks a block kernel, update feeds whole blocks to that kernel and keeps the remainder
 * in the buffer, and finish pads that remainder and writes the state out big-endian. The byte
 * count alone tells how full the buffer is, so a context must pass through init before any update.
 */
#include "image/sha256.h"

#include <cstring>

#include "base/byte_order.h"
#include "image/cpu_features.h"
#include "image/sha256_kernels.h"

using namespace sha256_ops;

alignas(16) const u32 sha256_k[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

namespace {

constexpr u32 initial_state[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
// The padding leaves the last 8 bytes of the last block for the message length in bits.
constexpr size_t length_field = 56;

// The AVX2 kernel is compiled for BMI2 as well, so both features must be present before it may
// run.
bool has_avx2() { return cpu_features().avx2 && cpu_features().bmi2; }
bool has_sha_ext() { return cpu_features().sha && cpu_features().sse41 && cpu_features().ssse3; }

constexpr Sha256Kernel kernels[] = {
    {"portable", sha256_blocks_portable, cpu_baseline},
    {"avx2", sha256_blocks_avx2, has_avx2},
    {"sha_ext", sha256_blocks_sha_ext, has_sha_ext},
};

}  // namespace

std::span<const Sha256Kernel> sha256_kernels() { return kernels; }

void sha256_blocks_portable(u32* state, const u8* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += sha256_block_size) {
        // The message schedule in a ring of 16 words: w[t % 16] holds W[t - 16] until replaced.
        u32 w[16];
        for (int t = 0; t < 16; ++t) w[t] = load_be32(data + 4 * t);
        Vars v = load_vars(state);
        for (int t = 0; t < 64; t += 8) {
            u32 wk[8];
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) {
                const int i = t + j;
                // The slot still holds W[t-16], so adding the other three terms in place completes
                // the new word. For i = 16, w[0] gains sigma0 of w[1], w[9] and sigma1 of w[14].
                if (i >= 16)
                    w[i & 15] += small_sigma0(w[(i + 1) & 15]) + w[(i + 9) & 15] +
                                 small_sigma1(w[(i + 14) & 15]);
                wk[j] = w[i & 15] + sha256_k[i];
            }
            rounds8(v, wk);
        }
        add_vars(state, v);
    }
}

void sha256_init(Sha256& sha) {
    // The choice is made once, on the first call, and reused by later digests.
    static const sha256_blocks_fn kernel = preferred_kernel(sha256_kernels()).blocks;
    std::memcpy(sha.state, initial_state, sizeof initial_state);
    sha.length = 0;
    sha.blocks = kernel;
}

void sha256_update(Sha256& sha, const void* bytes, size_t length) {
    // Returning here keeps a null pointer with zero length away from memcpy.
    if (length == 0) return;
    const auto* p = static_cast<const u8*>(bytes);
    const size_t fill = sha.length % sha256_block_size;
    sha.length += length;
    // A partial block must be completed and compressed before any later input. With 60 bytes held
    // and 10 arriving, 4 complete the block and 6 end up in the buffer.
    if (fill != 0) {
        const size_t take = length < sha256_block_size - fill ? length : sha256_block_size - fill;
        std::memcpy(sha.buffer + fill, p, take);
        if (fill + take < sha256_block_size) return;
        sha.blocks(sha.state, sha.buffer, 1);
        p += take;
        length -= take;
    }
    const size_t whole = length / sha256_block_size;
    if (whole != 0) sha.blocks(sha.state, p, whole);
    p += whole * sha256_block_size;
    std::memcpy(sha.buffer, p, length % sha256_block_size);
}

void sha256_finish(Sha256& sha, u8* digest) {
    const u64 bits = sha.length * 8;
    size_t fill = sha.length % sha256_block_size;
    sha.buffer[fill++] = 0x80;
    // The 0x80 byte is already counted here. A 55-byte message gives fill 56 and still fits one
    // block; a 56-byte message gives 57, so the length goes into an extra block.
    if (fill > length_field) {
        std::memset(sha.buffer + fill, 0, sha256_block_size - fill);
        sha.blocks(sha.state, sha.buffer, 1);
        fill = 0;
    }
    std::memset(sha.buffer + fill, 0, length_field - fill);
    store_be32(sha.buffer + length_field, u32(bits >> 32));
    store_be32(sha.buffer + length_field + 4, u32(bits));
    sha.blocks(sha.state, sha.buffer, 1);
    for (int i = 0; i < 8; ++i) store_be32(digest + 4 * i, sha.state[i]);
}
