// SHA-256 with the SHA extensions. The kernel is a template over its three SHA instructions
// (sha256rnds2, sha256msg1, sha256msg2), so that the same code also runs with a scalar model of
// them, which lets tests check it on processors without the extensions.
//
// The instructions keep the working variables in two registers, A, B, E, F and C, D, G, H, each
// with its first letter in the top word; every rounds2 performs two rounds and returns the new
// A, B, E, F, while the old one becomes the new C, D, G, H.
#pragma once

#include <immintrin.h>

#include "image/sha256_kernels.h"

// Windows gives 32-bit threads stacks aligned to 4 bytes only: the entry realigns them for the
// 16-byte spills of the vector registers (an unaligned movdqa faults in the writer's threads).
template <class Instructions>
[[gnu::target("sha,sse4.1"), gnu::force_align_arg_pointer]] void sha256_blocks_with(u32* state, const u8* data, size_t blocks) {
    const __m128i byte_swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // Words in register order (word 0 first): state a b c d, e f g h.
    const __m128i badc =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state)), 0xB1);
    const __m128i hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);     // f e b a
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);  // h g d c

    for (; blocks > 0; --blocks, data += sha256_block_size) {
        const __m128i abef_start = abef, cdgh_start = cdgh;
        __m128i w[4];  // W[4g..4g+3] of group g in w[g % 4]
        for (int g = 0; g < 4; ++g)
            w[g] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& words = w[g & 3];
            if (g >= 4) {
                // msg1 adds sigma0 of W[t-15..t-12] to W[t-16..t-13]; W[t-7..t-4] is added
                // directly; msg2 adds the sigma1 terms, the last two from the first two.
                const __m128i& previous = w[(g + 3) & 3];
                const __m128i w7 = _mm_alignr_epi8(previous, w[(g + 2) & 3], 4);
                words = Instructions::message2(
                    _mm_add_epi32(Instructions::message1(words, w[(g + 1) & 3]), w7), previous);
            }
            const __m128i wk = _mm_add_epi32(
                words, _mm_load_si128(reinterpret_cast<const __m128i*>(sha256_k + 4 * g)));
            cdgh = Instructions::rounds2(cdgh, abef, wk);
            abef = Instructions::rounds2(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_start);
        cdgh = _mm_add_epi32(cdgh, cdgh_start);
    }

    const __m128i abef_in_order = _mm_shuffle_epi32(abef, 0x1B);  // a b e f
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);           // g h c d
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(abef_in_order, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4),
                     _mm_alignr_epi8(ghcd, abef_in_order, 8));
}
