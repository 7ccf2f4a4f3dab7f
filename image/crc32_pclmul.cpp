// CRC-32 by folding with carry-less multiplication: 64-byte chunks are folded four lanes at a
// time, the lanes into one, and the remaining 128 bits are reduced to 32 with a Barrett step.
// Each folding constant is x^n mod P, bit-reflected and shifted left by one; the Barrett
// constants are P and floor(x^64 / P), bit-reflected (33 bits each).
#include <immintrin.h>

#include "image/crc32_kernels.h"

namespace {

constexpr u64 fold_by_4_low = 0x154442BD4;   // n = 4 * 128 + 32
constexpr u64 fold_by_4_high = 0x1C6E41596;  // n = 4 * 128 - 32
constexpr u64 fold_by_1_low = 0x1751997D0;   // n = 128 + 32
constexpr u64 fold_by_1_high = 0x0CCAA009E;  // n = 128 - 32
constexpr u64 fold_64 = 0x163CD6124;         // n = 64
constexpr u64 polynomial = 0x1DB710641;
constexpr u64 barrett = 0x1F7011641;

constexpr size_t chunk = 64;
constexpr size_t lane = 16;

[[gnu::target("pclmul,sse4.1")]] inline __m128i constants(u64 low, u64 high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// lane * x^k folded forward and added to the next data.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i lane_value, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane_value, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane_value, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i load(const u8* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Windows gives 32-bit threads stacks aligned to 4 bytes only: the entry realigns them for the
// 16-byte spills of the vector registers.
[[gnu::target("pclmul,sse4.1"), gnu::force_align_arg_pointer]] u32 crc32_pclmul_update(
    u32 value, const u8* bytes, size_t length) {
    if (length < chunk) return crc32_table_update(value, bytes, length);
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(value)));
    __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
    bytes += chunk;
    length -= chunk;
    const __m128i k4 = constants(fold_by_4_low, fold_by_4_high);
    for (; length >= chunk; bytes += chunk, length -= chunk) {
        x0 = fold(x0, k4, load(bytes));
        x1 = fold(x1, k4, load(bytes + 16));
        x2 = fold(x2, k4, load(bytes + 32));
        x3 = fold(x3, k4, load(bytes + 48));
    }
    const __m128i k1 = constants(fold_by_1_low, fold_by_1_high);
    x0 = fold(fold(fold(x0, k1, x1), k1, x2), k1, x3);
    for (; length >= lane; bytes += lane, length -= lane) x0 = fold(x0, k1, load(bytes));

    // 128 bits to 64: the low half times x^96 added to the high half.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, k1, 0x10));
    // 64 bits to 32 plus the x^32 shift: the low word times x^64.
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), constants(fold_64, 0), 0x00));
    // Barrett reduction modulo P.
    const __m128i p = constants(polynomial, barrett);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), p, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), p, 0x00);
    const u32 folded = static_cast<u32>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
    return crc32_table_update(folded, bytes, length);
}
