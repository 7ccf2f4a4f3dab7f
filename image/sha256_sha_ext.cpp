/*
 * Runs the shared SHA-256 block kernel on the processor's own SHA instructions, handing it three
 * thin intrinsic wrappers as its template argument.
 */
#include "image/sha256_sha_ext.h"

namespace {

struct ShaInstructions {
    [[gnu::target("sha,sse4.1"), gnu::always_inline]] static __m128i rounds2(__m128i cdgh,
                                                                             __m128i abef,
                                                                             __m128i wk) {
        // Only the low two words of wk are used, so the kernel shuffles the upper two down for its
        // second call.
        return _mm_sha256rnds2_epu32(cdgh, abef, wk);
    }
    [[gnu::target("sha,sse4.1"), gnu::always_inline]] static __m128i message1(__m128i w0,
                                                                              __m128i w4) {
        return _mm_sha256msg1_epu32(w0, w4);
    }
    [[gnu::target("sha,sse4.1"), gnu::always_inline]] static __m128i message2(__m128i w,
                                                                              __m128i w12) {
        return _mm_sha256msg2_epu32(w, w12);
    }
};

}  // namespace

// Does not check the processor: the caller must know that SHA and SSE4.1 are present.
void sha256_blocks_sha_ext(u32* state, const u8* data, size_t blocks) {
    sha256_blocks_with<ShaInstructions>(state, data, blocks);
}
