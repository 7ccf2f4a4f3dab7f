// The SHA-256 compression kernels and the round arithmetic they share.
#pragma once

#include <span>

#include "image/sha256.h"

struct Sha256Kernel {
    const char* name;
    sha256_blocks_fn blocks;
    bool (*supported)();
};

// Every kernel built in, the portable one first and the preferred one last.
std::span<const Sha256Kernel> sha256_kernels();

void sha256_blocks_portable(u32* state, const u8* data, size_t blocks);
// Message schedule of two blocks at once in AVX2 lanes, rounds in scalar code with BMI2 rotates.
void sha256_blocks_avx2(u32* state, const u8* data, size_t blocks);
// The SHA extensions (sha256rnds2, sha256msg1, sha256msg2) with SSE4.1.
void sha256_blocks_sha_ext(u32* state, const u8* data, size_t blocks);

// The round constants; 16-byte aligned for vector loads.
alignas(16) extern const u32 sha256_k[64];

namespace sha256_ops {

[[gnu::always_inline]] inline u32 rotr(u32 x, int n) { return x >> n | x << (32 - n); }
[[gnu::always_inline]] inline u32 big_sigma0(u32 x) {
    return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
[[gnu::always_inline]] inline u32 big_sigma1(u32 x) {
    return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
[[gnu::always_inline]] inline u32 small_sigma0(u32 x) { return rotr(x, 7) ^ rotr(x, 18) ^ x >> 3; }
[[gnu::always_inline]] inline u32 small_sigma1(u32 x) {
    return rotr(x, 17) ^ rotr(x, 19) ^ x >> 10;
}

// The working variables of one block. `bc` carries b ^ c from round to round: it is the next
// round's a ^ b, which makes Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)) one operation cheaper.
struct Vars {
    u32 a, b, c, d, e, f, g, h, bc;
};

[[gnu::always_inline]] inline Vars load_vars(const u32* state) {
    return {state[0], state[1], state[2], state[3],           state[4],
            state[5], state[6], state[7], state[1] ^ state[2]};
}

[[gnu::always_inline]] inline void add_vars(u32* state, const Vars& v) {
    state[0] += v.a, state[1] += v.b, state[2] += v.c, state[3] += v.d;
    state[4] += v.e, state[5] += v.f, state[6] += v.g, state[7] += v.h;
}

// One round with W[t] + K[t] given; the caller rotates the roles of the variables (c enters
// only through bc).
[[gnu::always_inline]] inline void round(u32 a, u32 b, u32& d, u32 e, u32 f, u32 g, u32& h, u32 wk,
                                         u32& bc) {
    h += big_sigma1(e) + (((f ^ g) & e) ^ g) + wk;
    d += h;
    const u32 ab = a ^ b;
    h += big_sigma0(a) + (b ^ (ab & bc));
    bc = ab;
}

// Eight rounds, after which every variable is back in its own role.
[[gnu::always_inline]] inline void rounds8(Vars& v, const u32* wk) {
    round(v.a, v.b, v.d, v.e, v.f, v.g, v.h, wk[0], v.bc);
    round(v.h, v.a, v.c, v.d, v.e, v.f, v.g, wk[1], v.bc);
    round(v.g, v.h, v.b, v.c, v.d, v.e, v.f, wk[2], v.bc);
    round(v.f, v.g, v.a, v.b, v.c, v.d, v.e, wk[3], v.bc);
    round(v.e, v.f, v.h, v.a, v.b, v.c, v.d, wk[4], v.bc);
    round(v.d, v.e, v.g, v.h, v.a, v.b, v.c, wk[5], v.bc);
    round(v.c, v.d, v.f, v.g, v.h, v.a, v.b, wk[6], v.bc);
    round(v.b, v.c, v.e, v.f, v.g, v.h, v.a, wk[7], v.bc);
}

}  // namespace sha256_ops
