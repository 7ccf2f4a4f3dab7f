// The shipped stub, as the linker wrote it, against the resource writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tools/pe/launcher_stub.h"
#include "tools/pe/pe_checksum.h"

namespace {

std::vector<u8> shipped_stub() {
    std::vector<u8> bytes;
    // The stub's path is set when the test is built, and binary mode keeps its bytes unchanged.
    read_file_bytes(std::fopen(KV_LAUNCHER_STUB, "rb"), bytes);
    return bytes;
}

TEST(PeChecksum, IsTheLinkersForTheShippedStub) {
    const std::vector<u8> stub = shipped_stub();
    kv_mp_c pool;
    PeResourceEditor editor{};
    ASSERT_EQ(pe_resources_open(stub.data(), u32(stub.size()), pool, &editor), 0u);
    const u32 checksum_at = editor.image.optional_at + pe::checksum_at;
    const u32 stored = load_le32(stub.data() + checksum_at);
    ASSERT_NE(stored, 0u);
    EXPECT_EQ(pe_checksum(stub.data(), u32(stub.size()), checksum_at), stored);
}

}  // namespace
