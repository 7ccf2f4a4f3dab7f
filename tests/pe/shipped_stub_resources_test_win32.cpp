// The shipped stub's own resources as the linker wrote them: its manifest and version resource,
// and its size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tools/pe/manifest.h"
#include "tools/pe/vendor_resources.h"

namespace {

constexpr size_t stub_size_limit = 256 * 1024;

// The build passes the path of the finished stub in KV_LAUNCHER_STUB, so the test needs that stub
// to be built first.
std::vector<u8> shipped_stub() {
    std::vector<u8> bytes;
    read_file_bytes(std::fopen(KV_LAUNCHER_STUB, "rb"), bytes);
    return bytes;
}

// Goes on one character behind each match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShippedStub, CarriesItsManifestAndVersion) {
    const std::vector<u8> stub = shipped_stub();
    EXPECT_LE(stub.size(), stub_size_limit);
    kv_mp_c pool;
    VendorFacts facts;
    ASSERT_EQ(vendor_resources_read(stub.data(), u32(stub.size()), pool, &facts), 0u);
    EXPECT_EQ(facts.execution_level, "asInvoker");
    EXPECT_EQ(facts.icon_count, 0u);
    ASSERT_TRUE(facts.has_version);
    std::u16string product_version;
    // Stays empty when the key is absent, and the comparison below then fails.
    for (const VersionString& s : facts.version.strings)
        if (s.key == u"ProductVersion") product_version = s.value;
    const std::string expected = KV_VERSION_FOR_TESTS;
    // Widens character by character, which is right only for plain ASCII such as a version number.
    EXPECT_EQ(product_version, std::u16string(expected.begin(), expected.end()));
    // The top 16 bits hold the first number. std::stoul stops at the first dot, so "2.1" gives 2.
    EXPECT_EQ(facts.version.product_version >> 48, u64(std::stoul(expected)));

    PeResourceEditor editor{};
    ASSERT_EQ(pe_resources_open(stub.data(), u32(stub.size()), pool, &editor), 0u);
    const PeResource* manifest = pe_resources_find(editor, pe_resource_number(pe_type_manifest),
                                                   pe_resource_number(pe_manifest_name));
    ASSERT_NE(manifest, nullptr);
    const std::string text(reinterpret_cast<const char*>(manifest->data), manifest->size);
    // Four ids cover the five systems because Windows 10 and 11 share one.
    EXPECT_EQ(count(text, "<supportedOS Id="), 4u);  // Windows 7, 8, 8.1, 10 and 11
    EXPECT_EQ(count(text, "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), 1u);
}

}  // namespace
