// The executable checksum kept piece by piece, as bundle computes it over a whole program file.
#include "tools/pe/pe_checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sum by its definition, word by word.
u32 reference(const std::vector<u8>& bytes, u32 checksum_at) {
    u64 sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (i == checksum_at || i == checksum_at + 2) continue;
        sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return u32(sum + bytes.size());
}

TEST(PeChecksum, PiecesOfAnySizeGiveTheWholeFilesSum) {
    for (const size_t size : {0u, 1u, 216u, 217u, 5001u}) {
        std::vector<u8> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = u8(i * 151 + 7);
        const u32 checksum_at = 152 + 64;
        const u32 expected = reference(bytes, checksum_at);
        if (size != 0) {
            EXPECT_EQ(pe_checksum(bytes.data(), u32(size), checksum_at), expected);
        }
        for (const u64 piece : {1u, 2u, 3u, 7u, 1024u}) {
            PeChecksum checksum(checksum_at);
            for (u64 at = 0; at < size; at += piece)
                checksum.add(bytes.data() + at, std::min<u64>(piece, size - at));
            EXPECT_EQ(checksum.value(), expected) << size << " in pieces of " << piece;
        }
    }
}

}  // namespace
