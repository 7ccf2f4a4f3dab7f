/*
 * Checks the CRC-32 and SHA-256 hashers and the digest object chosen by object identifier. Tests
 * take a hasher from make, feed it with update, read it through finish and call reset before the
 * next message; these calls share the hasher's running state, so their order decides the digest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/ciso_hasher.h"
#include "image/crc32.h"
#include "image/digest.h"
#include "tests/support/failing_new.h"

namespace {

struct HasherDeleter {
    void operator()(CisoHasher* hasher) const { hasher->destroy(); }
};
using HasherPtr = std::unique_ptr<CisoHasher, HasherDeleter>;

HasherPtr make(err_t (*create)(CisoHasher**)) {
    CisoHasher* hasher = nullptr;
    EXPECT_EQ(create(&hasher), err::success);
    return HasherPtr(hasher);
}

// The buffer takes its length from digest_size(), so finish must not write more than that.
std::vector<u8> finish(CisoHasher& hasher) {
    std::vector<u8> digest(hasher.digest_size());
    hasher.finish(digest.data());
    return digest;
}

const char check_text[] = "123456789";

TEST(Crc32Hasher, LittleEndianCrcThatFinishLeavesRunning) {
    HasherPtr hasher = make(ciso_crc32_hasher_create);
    ASSERT_TRUE(hasher);
    EXPECT_EQ(hasher->digest_size(), 4u);
    EXPECT_EQ(finish(*hasher), std::vector<u8>(4, 0));
    // 4 + 5 bytes leave out the text's terminating zero, and the split must not change the CRC.
    hasher->update(check_text, 4);
    hasher->update(check_text + 4, 5);
    const std::vector<u8> check = {0x26, 0x39, 0xF4, 0xCB};  // 0xCBF43926
    EXPECT_EQ(finish(*hasher), check);
    EXPECT_EQ(finish(*hasher), check);
    // Finishing does not end the digest: more bytes extend the same CRC.
    hasher->update("x", 1);
    // The finished value goes back into crc32 as the starting CRC, which gives the expected result
    // without the hasher.
    const u32 extended = crc32(0xCBF43926u, "x", 1);
    EXPECT_EQ(finish(*hasher), std::vector<u8>({u8(extended), u8(extended >> 8), u8(extended >> 16),
                                                u8(extended >> 24)}));
    hasher->reset();
    EXPECT_EQ(finish(*hasher), std::vector<u8>(4, 0));
}

TEST(Sha256Hasher, DigestsAndResetsBetweenMessages) {
    HasherPtr hasher = make(ciso_sha256_hasher_create);
    ASSERT_TRUE(hasher);
    EXPECT_EQ(hasher->digest_size(), 32u);
    hasher->update("ab", 2);
    hasher->update("c", 1);
    const std::vector<u8> abc = finish(*hasher);
    EXPECT_EQ(abc[0], 0xBA);
    EXPECT_EQ(abc[31], 0xAD);
    hasher->reset();
    // Another message lies between the two of "abc", so their equal digests show that reset clears
    // what was hashed.
    hasher->update(check_text, 9);
    finish(*hasher);
    hasher->reset();
    hasher->update("abc", 3);
    EXPECT_EQ(finish(*hasher), abc);
    hasher->reset();
    hasher->update(nullptr, 0);
    EXPECT_EQ(finish(*hasher)[0], 0xE3);  // the empty message
}

TEST(DigestObject, CreatedByObjectIdentifier) {
    DigestObject* digest = nullptr;
    ASSERT_EQ(digest_create("2.16.840.1.101.3.4.2.1", &digest), err::success);
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(digest->digest_size(), 32u);
    digest->release();
    for (const char* unknown : {"2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2", ""}) {
        // The identifiers change the last number, drop it or are empty. The non-null start value
        // shows that a failure clears the pointer.
        digest = reinterpret_cast<DigestObject*>(1);
        EXPECT_EQ(digest_create(unknown, &digest), err::invalid_parameter) << unknown;
        EXPECT_EQ(digest, nullptr);
    }
}

TEST(Hashers, OutOfMemoryAtEveryAllocation) {
    for (err_t (*create)(CisoHasher**) : {ciso_crc32_hasher_create, ciso_sha256_hasher_create}) {
        const u32 allocations = fail_each_creation<CisoHasher>(create);
        EXPECT_GE(allocations, 1u);
        EXPECT_LT(allocations, failing_new_attempts);
    }
}

}  // namespace
