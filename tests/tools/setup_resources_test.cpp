// bundle's --icon, --version-info and --execution-level run in-process on a small stub with a
// manifest: what info shows, and every bad value refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/base/test_folder.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tests/tools/ciso_run.h"

namespace {

namespace fs = std::filesystem;

// The path comes from a macro that the build has to define as a string literal.
const std::string tree_image = KV_CISO_TREE_IMAGE;
// Starts at asInvoker, so a different level shown by info proves that bundle rewrote the manifest.
const std::string manifest =
    "<assembly><trustInfo><security><requestedPrivileges>"
    "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
    "</requestedPrivileges></security></trustInfo></assembly>";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An icon file of one 16x16 DIB image.
std::string icon_file() {
    // A 40-byte header, 16 * 16 pixels of 4 bytes and a mask of 16 rows, each 16 bits padded to 4
    // bytes: 40 + 1024 + 64 = 1128 bytes.
    std::string dib(40 + 16 * 16 * 4 + 16 * 4, '\0');
    dib[0] = 40;
    // The 6-byte file header announces one icon, and the 8 bytes after it begin its directory
    // entry: 16 by 16, one plane, 32 bits. The lengths are given because the literals contain zero
    // bytes, at which a plain string would end.
    std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\x10\x10\0\0\1\0\x20\0", 8);
    // The image data starts behind the header and one full directory entry: 6 + 16 = 22.
    const u32 size = u32(dib.size()), offset = 22;
    // Appends both numbers with the low byte first, as the format stores them: 1128 is 0x468 and
    // becomes 68 04 00 00.
    for (u32 v : {size, offset})
        for (int i = 0; i < 4; ++i) file += char(v >> (8 * i) & 0xFF);
    return file + dib;
}

struct Bundling {
    TestFolder folder;
    std::string stub, icon, out;

    explicit Bundling(const std::vector<FixtureResource>& resources = {
                          {u"", 24, u"", 1, 0x409, manifest}}) {
        const std::vector<u8> bytes = fixture_stub(resources, true).build();
        folder.make_file("stub.exe", std::string(bytes.begin(), bytes.end()));
        folder.make_file("product.ico", icon_file());
        folder.make_file("not-an-icon.ico", "GIF89a");
        stub = path_text(folder.at("stub.exe"));
        icon = path_text(folder.at("product.ico"));
        out = path_text(folder.at("setup.exe"));
    }
    CisoResult bundle(std::vector<std::string> options) const {
        // The tree's root holds no program: readme.txt stands in for the installer.
        std::vector<std::string> args = {"bundle", "--stub",    stub,        tree_image,
                                         "-o",     out,         "-q",        "--block-size",
                                         "2K",     "--run-exe", "readme.txt"};
        args.insert(args.end(), options.begin(), options.end());
        return run_ciso(args);
    }
};

TEST(BundleSetupResources, InfoShowsWhatWasWritten) {
    Bundling b;
    const CisoResult bundled =
        b.bundle({"--icon", b.icon, "--version-info", "productname=Road Atlas", "--version-info",
                  "FileVersion=3.2.1", "--version-info", "ProductName=Road Atlas Deluxe",
                  "--execution-level", "requireAdministrator"});
    ASSERT_EQ(bundled.code, 0) << bundled.err;
    const CisoResult info = run_ciso({"info", b.out});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_TRUE(has(info.out, "  ProductName            Road Atlas Deluxe\n")) << info.out;
    EXPECT_TRUE(has(info.out, "  FileVersion            3.2.1\n")) << info.out;
    // The product version's number comes from FileVersion when no ProductVersion is given.
    EXPECT_TRUE(has(info.out, "  file version           3.2.1.0\n")) << info.out;
    EXPECT_TRUE(has(info.out, "  product version        3.2.1.0\n")) << info.out;
    EXPECT_TRUE(has(info.out, "  execution level        requireAdministrator\n")) << info.out;
    EXPECT_TRUE(has(info.out, "  icon                   1 image\n")) << info.out;
    const CisoResult json = run_ciso({"info", "--json", b.out});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_TRUE(has(json.out,
                    "\"version\":{\"file_version\":\"3.2.1.0\",\"product_version\":"
                    "\"3.2.1.0\",\"strings\":{\"ProductName\":\"Road Atlas Deluxe\","
                    "\"FileVersion\":\"3.2.1\"}},\"execution_level\":"
                    "\"requireAdministrator\",\"icon_images\":1}"))
        << json.out;
    // Every launcher setting the text shows, WAIT_ALL included.
    EXPECT_TRUE(has(json.out, "\"verify_media\":false,\"wait_all\":false,")) << json.out;
    EXPECT_EQ(run_ciso({"verify", b.out}).code, 0);
}

TEST(BundleSetupResources, RefusesBadValuesBeforeWriting) {
    Bundling b;
    const std::string no_icon = path_text(b.folder.at("absent.ico"));
    const std::string not_icon = path_text(b.folder.at("not-an-icon.ico"));
    const struct {
        std::vector<std::string> options;
        int code;
        const char* message;
    } cases[] = {
        {{"--version-info", "ProductName"}, 2, "version-info takes KEY=VALUE, not 'ProductName'"},
        {{"--version-info", "Comments=x"}, 2, "unknown key 'Comments'"},
        {{"--version-info", "=x"}, 2, "unknown key ''"},
        {{"--version-info", "CompanyName="}, 2, "CompanyName needs a value"},
        {{"--version-info", "FileVersion=1.2.3.4.5"}, 2, "not '1.2.3.4.5'"},
        {{"--version-info", "ProductVersion=2.1-beta"}, 2, "not '2.1-beta'"},
        {{"--version-info", "ProductVersion=70000"}, 2, "not '70000'"},
        {{"--version-info", "LegalCopyright=" + std::string(40000, 'c')},
         2,
         "too long for a version resource"},
        {{"--execution-level", "admin"}, 2, "not 'admin'"},
        {{"--execution-level", "asinvoker"}, 2, "not 'asinvoker'"},
        {{"--icon", no_icon}, 1, "cannot read (error 2"},
        {{"--icon", not_icon}, 1, "not an icon file (.ico)"},
    };
    for (const auto& c : cases) {
        const CisoResult r = b.bundle(c.options);
        EXPECT_EQ(r.code, c.code) << c.options.back() << ": " << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_FALSE(fs::exists(b.folder.at("setup.exe"))) << c.options.back();
    }
    Bundling without_manifest(std::vector<FixtureResource>{});
    const CisoResult r = without_manifest.bundle({"--execution-level", "highestAvailable"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "carries no manifest to set the execution level in")) << r.err;
    EXPECT_FALSE(fs::exists(without_manifest.folder.at("setup.exe")));
}

}  // namespace
