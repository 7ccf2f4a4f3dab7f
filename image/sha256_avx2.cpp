// SHA-256 with AVX2 message scheduling. The schedules of two consecutive blocks are computed
// side by side, the first block in the low 128-bit lane and the second in the high lane, four
// words per step, and stored as W + K. The scalar rounds of the first block are interleaved with
// the schedule steps so that both run at once; the second block's rounds then read the store.
#include <immintrin.h>

#include "image/sha256_kernels.h"

using namespace sha256_ops;

namespace {

// W + K of the two blocks, by block.
using Schedule = u32[2][64];

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i rotr_lanes(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i small_sigma0_lanes(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotr_lanes(x, 7), rotr_lanes(x, 18)),
                            _mm256_srli_epi32(x, 3));
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i small_sigma1_lanes(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotr_lanes(x, 17), rotr_lanes(x, 19)),
                            _mm256_srli_epi32(x, 10));
}

// W[t..t+3] from w0 = W[t-16..t-13], w1 = W[t-12..t-9], w2 = W[t-8..t-5], w3 = W[t-4..t-1]. The
// sigma1 terms of W[t+2] and W[t+3] depend on W[t] and W[t+1], so they follow in a second step.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i next_words(__m256i w0, __m256i w1,
                                                                           __m256i w2, __m256i w3) {
    const __m256i low_pair = _mm256_setr_epi32(-1, -1, 0, 0, -1, -1, 0, 0);
    __m256i t =
        _mm256_add_epi32(_mm256_add_epi32(w0, small_sigma0_lanes(_mm256_alignr_epi8(w1, w0, 4))),
                         _mm256_alignr_epi8(w3, w2, 4));
    // W[t-2], W[t-1] into the low pair of each lane.
    t = _mm256_add_epi32(
        t, _mm256_and_si256(small_sigma1_lanes(_mm256_shuffle_epi32(w3, 0xFE)), low_pair));
    // W[t], W[t+1] into the high pair.
    return _mm256_add_epi32(
        t, _mm256_andnot_si256(low_pair, small_sigma1_lanes(_mm256_shuffle_epi32(t, 0x40))));
}

// Stores W + K of words 4 * group .. 4 * group + 3 of both blocks.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void store_words(Schedule& wk, int group,
                                                                         __m256i words) {
    const __m256i k = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(sha256_k + 4 * group)));
    const __m256i sum = _mm256_add_epi32(words, k);
    _mm_store_si128(reinterpret_cast<__m128i*>(wk[0] + 4 * group), _mm256_castsi256_si128(sum));
    _mm_store_si128(reinterpret_cast<__m128i*>(wk[1] + 4 * group),
                    _mm256_extracti128_si256(sum, 1));
}

// Sixteen message bytes of each block, as big-endian words.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i load_words(const u8* first,
                                                                           const u8* second) {
    const __m256i byte_swap =
        _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                         4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    return _mm256_shuffle_epi8(both, byte_swap);
}

// Keeps the compiler from forwarding the stored words out of vector registers (which costs an
// extract per word): the rounds read them from memory.
template <class T>
[[gnu::always_inline]] inline void from_memory(T& words) {
    asm("" : "+m"(words));
}

}  // namespace

[[gnu::target("avx2,bmi2")]] void sha256_blocks_avx2(u32* state, const u8* data, size_t blocks) {
    alignas(32) Schedule wk;
    while (blocks > 0) {
        // A last single block is scheduled twice; its second copy is not used.
        const u8* second = blocks > 1 ? data + sha256_block_size : data;
        __m256i w0 = load_words(data, second);
        __m256i w1 = load_words(data + 16, second + 16);
        __m256i w2 = load_words(data + 32, second + 32);
        __m256i w3 = load_words(data + 48, second + 48);
        store_words(wk, 0, w0);
        store_words(wk, 1, w1);
        store_words(wk, 2, w2);
        store_words(wk, 3, w3);

        Vars v = load_vars(state);
#pragma GCC unroll 4
        for (int t = 0; t < 64; t += 16) {
            from_memory(*reinterpret_cast<u32(*)[16]>(wk[0] + t));
            if (t < 48) {
                w0 = next_words(w0, w1, w2, w3);
                store_words(wk, t / 4 + 4, w0);
                w1 = next_words(w1, w2, w3, w0);
                store_words(wk, t / 4 + 5, w1);
            }
            rounds8(v, wk[0] + t);
            if (t < 48) {
                w2 = next_words(w2, w3, w0, w1);
                store_words(wk, t / 4 + 6, w2);
                w3 = next_words(w3, w0, w1, w2);
                store_words(wk, t / 4 + 7, w3);
            }
            rounds8(v, wk[0] + t + 8);
        }
        add_vars(state, v);
        if (blocks == 1) break;

        v = load_vars(state);
        from_memory(wk[1]);
#pragma GCC unroll 8
        for (int t = 0; t < 64; t += 8) rounds8(v, wk[1] + t);
        add_vars(state, v);
        data += 2 * sha256_block_size;
        blocks -= 2;
    }
}
