#include "image/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc32, KnownValuesAndChaining) {
    EXPECT_EQ(crc32(0, "", 0), 0u);
    EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
    const char* text = "The quick brown fox jumps over the lazy dog";
    const u32 n = u32(std::strlen(text));
    EXPECT_EQ(crc32(0, text, n), 0x414FA339u);
    for (u32 cut = 0; cut <= n; ++cut)
        EXPECT_EQ(crc32(crc32(0, text, cut), text + cut, n - cut), 0x414FA339u);
}

}  // namespace
