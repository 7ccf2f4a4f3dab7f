/*
 * Puts each SHA-256 block kernel through the same checks: published digests, padding boundaries,
 * split input and random data against the portable kernel. The kernels are the built-in ones plus
 * the SHA-extension code compiled against a software model of its three instructions, so that code
 * is exercised on processors without them too. The parameterised fixture places a kernel's block
 * function in a freshly initialised Sha256, so update and finish run through it, while the random
 * test calls the block function directly. A kernel whose supported() is false is skipped before
 * the test body can run it.
 */
#include "image/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/cpu_features.h"
#include "image/sha256_kernels.h"
#include "image/sha256_sha_ext.h"

// Test names and failure messages show the kernel's name.
void PrintTo(const Sha256Kernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

// The SHA extensions' three instructions as the processor manuals define them, so that the
// SHA-extension kernel's own code runs on processors without them.
struct ShaInstructionModel {
    // Lane 0, the lowest 32 bits, lands in w[0]. The store is unaligned, so w needs room for four
    // words but no alignment.
    [[gnu::target("sse4.1")]] static void words(__m128i x, u32* w) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
    }

    // Does two rounds, using only the two low lanes of wk. The state words sit highest first: a is
    // lane 3 of abef and c is lane 3 of cdgh. Only the new a, b, e and f are returned, because
    // after two rounds the new c, d, g and h are the old a, b, e and f, which the caller still
    // holds.
    [[gnu::target("sse4.1")]] static __m128i rounds2(__m128i cdgh, __m128i abef, __m128i wk) {
        u32 s1[4], s2[4], k[4];
        words(cdgh, s1), words(abef, s2), words(wk, k);
        u32 a = s2[3], b = s2[2], e = s2[1], f = s2[0];
        u32 c = s1[3], d = s1[2], g = s1[1], h = s1[0];
        for (int i = 0; i < 2; ++i) {
            const u32 t1 = h + sha256_ops::big_sigma1(e) + ((e & f) ^ (~e & g)) + k[i];
            const u32 t2 = sha256_ops::big_sigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
            // Each variable is copied onward before it is overwritten, so the order of this chain
            // matters; t1 and t2 already hold what the old values gave.
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        return _mm_setr_epi32(int(f), int(e), int(b), int(a));
    }

    // Adds to each of four words the sigma of the word after it. The last lane's successor is the
    // first word of the next group, so only lane 0 of w4 counts.
    [[gnu::target("sse4.1")]] static __m128i message1(__m128i w0, __m128i w4) {
        u32 x[4], y[4];
        words(w0, x), words(w4, y);
        const u32 next[4] = {x[1], x[2], x[3], y[0]};
        u32 r[4];
        for (int i = 0; i < 4; ++i) r[i] = x[i] + sha256_ops::small_sigma0(next[i]);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    }

    // Lanes 2 and 3 need the finished lanes 0 and 1, so the four sums can't be reordered or done
    // independently. Of w12 only the two high lanes are used.
    [[gnu::target("sse4.1")]] static __m128i message2(__m128i w, __m128i w12) {
        u32 x[4], y[4];
        words(w, x), words(w12, y);
        u32 r[4];
        r[0] = x[0] + sha256_ops::small_sigma1(y[2]);
        r[1] = x[1] + sha256_ops::small_sigma1(y[3]);
        r[2] = x[2] + sha256_ops::small_sigma1(r[0]);
        r[3] = x[3] + sha256_ops::small_sigma1(r[1]);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    }
};

void sha_ext_on_model(u32* state, const u8* data, size_t blocks) {
    sha256_blocks_with<ShaInstructionModel>(state, data, blocks);
}

// Asks for no SHA flag, since the model replaces those instructions; its own functions are
// compiled for SSE4.1.
bool has_sse41() { return cpu_features().ssse3 && cpu_features().sse41; }

// The built-in kernels and the SHA-extension kernel on the instruction model.
std::vector<Sha256Kernel> kernels_under_test() {
    std::vector<Sha256Kernel> kernels(sha256_kernels().begin(), sha256_kernels().end());
    kernels.push_back({"sha_ext_on_model", sha_ext_on_model, has_sse41});
    return kernels;
}

// High nibble first: 0xBA gives 11 and 10, hence "ba".
std::string hex(const u8* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return text;
}

class Sha256Kernels : public testing::TestWithParam<Sha256Kernel> {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so an unsupported kernel never
    // executes an illegal instruction.
    void SetUp() override {
        if (!GetParam().supported())
            GTEST_SKIP() << "this processor lacks what " << GetParam().name << " needs";
    }

    // The kernel is set after sha256_init, so it is the one in effect whatever init put there.
    Sha256 start() const {
        Sha256 sha;
        sha256_init(sha);
        sha.blocks = GetParam().blocks;
        return sha;
    }

    std::string digest_of_parts(const std::vector<const std::string*>& parts) const {
        Sha256 sha = start();
        for (const std::string* part : parts) sha256_update(sha, part->data(), part->size());
        u8 digest[sha256_digest_size];
        sha256_finish(sha, digest);
        return hex(digest, sizeof digest);
    }

    std::string digest_of(const std::string& message) const { return digest_of_parts({&message}); }
};

// The inputs have 0, 3, 56, 112 and 1000000 bytes. The last is exactly 15625 blocks of 64, so its
// padding forms a block of its own.
TEST_P(Sha256Kernels, FipsAndNistVectors) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(
        digest_of("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklm"
                  "nopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(digest_of(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the padding boundaries: the length field fits behind the 0x80 byte up to 55
// bytes into a block; from 56 on it takes another block. Digests from Python's hashlib.
TEST_P(Sha256Kernels, PaddingBoundaries) {
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {127, "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07"},
        {128, "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
        {129, "307f8fc2c1622b92762e818d39a185d4d667ad49a4b07ceae1f4afa008a93ec4"},
    };
    for (const auto& c : cases) {
        std::string message;
        // The expected digests belong to this very pattern: 3, 10, 17 and so on, wrapping from 255
        // at i = 36 to 6 at i = 37. Changing the formula invalidates the table.
        for (size_t i = 0; i < c.length; ++i) message += char((i * 7 + 3) & 0xFF);
        EXPECT_EQ(digest_of(message), c.digest) << "length " << c.length;
    }
}

TEST_P(Sha256Kernels, SplitsAtEveryOffset) {
    std::mt19937 random(5);
    std::string message(300, '\0');
    for (char& c : message) c = char(random());
    const std::string whole = digest_of(message);
    // Cuts 0 and 300 are included, so an empty first part and an empty last part are covered as
    // well.
    for (size_t cut = 0; cut <= message.size(); ++cut) {
        const std::string head = message.substr(0, cut), tail = message.substr(cut);
        ASSERT_EQ(digest_of_parts({&head, &tail}), whole) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char c : message) bytes.emplace_back(1, c);
    std::vector<const std::string*> parts;
    // Pointers are taken only once the vector is full, because growing it would move the strings
    // they point to.
    for (const std::string& b : bytes) parts.push_back(&b);
    EXPECT_EQ(digest_of_parts(parts), whole);
}

// The compression function alone against the portable kernel: random states, random data, odd
// and even block counts (the AVX2 kernel pairs blocks).
TEST_P(Sha256Kernels, MatchesPortableOnRandomData) {
    std::mt19937 random(6);
    std::vector<u8> data(17 * sha256_block_size);
    for (int trial = 0; trial < 200; ++trial) {
        for (u8& b : data) b = u8(random());
        u32 expected[8], actual[8];
        // Both kernels start from the same arbitrary state, not the standard initial one, so that
        // errors in carrying the state in show up.
        for (int i = 0; i < 8; ++i) expected[i] = actual[i] = u32(random());
        // Gives 1 to 17 blocks, the most that data holds.
        const size_t blocks = 1 + random() % 17;
        sha256_blocks_portable(expected, data.data(), blocks);
        GetParam().blocks(actual, data.data(), blocks);
        ASSERT_EQ(hex(reinterpret_cast<u8*>(actual), 32), hex(reinterpret_cast<u8*>(expected), 32))
            << "trial " << trial << ", " << blocks << " blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(All, Sha256Kernels, testing::ValuesIn(kernels_under_test()),
                         [](const testing::TestParamInfo<Sha256Kernel>& param_info) {
                             // The kernel's name becomes part of the test's name, so it must be
                             // unique and consist of letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

}  // namespace
