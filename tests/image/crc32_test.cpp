/*
 * Checks crc32 and each kernel listed by crc32_kernels() against zlib, and crc32 against fixed
 * values too. crc32 and zlib take and return the finished checksum, while a kernel's update works
 * on its bitwise complement, so the kernel tests invert the value going in and coming out: a start
 * of 0 goes in as 0xFFFFFFFF. Random data and lengths come from fixed seeds, so a failing length
 * or position comes back on the next run.
 */
#include "image/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/crc32_kernels.h"

// Test names and failure messages show the kernel's name.
void PrintTo(const Crc32Kernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

TEST(Crc32, KnownValuesAndChaining) {
    EXPECT_EQ(crc32(0, "", 0), 0u);
    EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
    const char* text = "The quick brown fox jumps over the lazy dog";
    const u32 n = u32(std::strlen(text));
    EXPECT_EQ(crc32(0, text, n), 0x414FA339u);
    // Both ends matter: cut 0 and cut n pass an empty piece, which must leave the running value as
    // it is.
    for (u32 cut = 0; cut <= n; ++cut)
        EXPECT_EQ(crc32(crc32(0, text, cut), text + cut, n - cut), 0x414FA339u);
}

std::vector<u8> random_bytes(size_t n, u32 seed) {
    std::mt19937 random(seed);
    std::vector<u8> bytes(n);
    for (u8& b : bytes) b = u8(random());
    return bytes;
}

// zlib declares a crc32 of its own; ours takes its bytes as const void*.
u32 our_crc(u32 previous, const u8* bytes, size_t length) {
    return crc32(previous, static_cast<const void*>(bytes), u32(length));
}

u32 zlib_crc(u32 previous, const u8* bytes, size_t length) {
    return u32(crc32_z(previous, bytes, length));
}

class Crc32Kernels : public testing::TestWithParam<Crc32Kernel> {};

// Every kernel against zlib, from unaligned starts, over lengths around the folding sizes
// (16-byte lanes, 64-byte chunks) and long runs, chained from nonzero values.
TEST_P(Crc32Kernels, MatchZlib) {
    const Crc32Kernel& kernel = GetParam();
    if (!kernel.supported())
        GTEST_SKIP() << "this processor lacks what " << kernel.name << " needs";
    const std::vector<u8> data = random_bytes(70000, 1);
    std::mt19937 random(2);
    for (size_t length = 0; length <= 300; ++length) {
        // start reaches 63 and length 300, so the reads stay far inside the 70000 bytes.
        const size_t start = random() % 64;
        const u32 previous = length % 3 == 0 ? 0 : u32(random());
        ASSERT_EQ(~kernel.update(~previous, data.data() + start, length),
                  zlib_crc(previous, data.data() + start, length))
            << "length " << length;
    }
    // From offset 1, the length 69999 ends exactly at the buffer's last byte.
    for (size_t length : {4096u, 65535u, 69999u})
        EXPECT_EQ(~kernel.update(~0u, data.data() + 1, length),
                  zlib_crc(0, data.data() + 1, length));
}

INSTANTIATE_TEST_SUITE_P(All, Crc32Kernels,
                         testing::ValuesIn(crc32_kernels().begin(), crc32_kernels().end()),
                         [](const testing::TestParamInfo<Crc32Kernel>& param_info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores.
                             return std::string(param_info.param.name);
                         });

TEST(Crc32, MatchesZlibOnRandomLengths) {
    const std::vector<u8> data = random_bytes(1 << 20, 3);
    std::mt19937 random(4);
    u32 ours = 0, theirs = 0;
    for (size_t position = 0; position < data.size();) {
        // A draw of 0 is fine: the empty piece leaves both checksums and position alone, and the
        // loop draws again. The minimum cuts the last piece to what is left.
        const size_t length = std::min<size_t>(random() % 5000, data.size() - position);
        ours = our_crc(ours, data.data() + position, length);
        theirs = zlib_crc(theirs, data.data() + position, length);
        ASSERT_EQ(ours, theirs) << "at " << position;
        position += length;
    }
    EXPECT_EQ(our_crc(0, data.data(), data.size()), zlib_crc(0, data.data(), data.size()));
}

}  // namespace
