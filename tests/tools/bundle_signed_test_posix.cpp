// ciso bundle and osslsigncode: a signed stub loses its signature (and the tool says so), and
// the bundled program signed afterwards, whole or split, passes osslsigncode's verification and
// ciso's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/base/test_folder.h"
#include "tests/image/signing_test_support.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tests/tools/ciso_run.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 certificate_directory_at = 4 * 8;  // directory 4 of 8-byte entries

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<u8> read_bytes(const fs::path& path) {
    const std::string bytes = file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

u32 certificate_size(const PeFixture& f, const fs::path& exe) {
    return load32(read_bytes(exe), fixture_directories_at(f) + certificate_directory_at + 4);
}

// osslsigncode checks the checksum of the whole file, the container included, whether the
// program holds the blocks or only the index of a split.
TEST(CisoBundleSigned, TheProgramsChecksumCoversTheContainer) {
    if (!signing_test::tools_present()) GTEST_SKIP() << "osslsigncode or openssl is absent";
    TestFolder folder;
    const std::vector<u8> stub = fixture_stub({}, true).build();
    std::ofstream(folder.at("stub.exe"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stub.data()), std::streamsize(stub.size()));
    for (const bool split : {false, true}) {
        const fs::path setup = folder.at(split ? "split.exe" : "setup.exe");
        std::vector<std::string> args = {"bundle",
                                         "--stub",
                                         path_text(folder.at("stub.exe")),
                                         KV_CISO_TREE_IMAGE,
                                         "-o",
                                         path_text(setup),
                                         "-q",
                                         "--run-exe",
                                         "readme.txt"};
        if (split) args.insert(args.end(), {"--split", "64K"});
        ASSERT_EQ(run_ciso(args).code, 0);
        const fs::path log = folder.at("verify-log.txt");
        // Unsigned, the verification fails; what matters is what it says about the checksum.
        std::system(("osslsigncode verify -in " + signing_test::quoted(setup) + " >" +
                     signing_test::quoted(log) + " 2>&1")
                        .c_str());
        const std::string said = file_bytes(log);
        EXPECT_TRUE(has(said, "PE checksum")) << said;
        EXPECT_FALSE(has(said, "invalid PE checksum")) << said;
    }
}

TEST(CisoBundleSigned, SignedStubThenSignedProgram) {
    if (!signing_test::tools_present()) GTEST_SKIP() << "osslsigncode or openssl is absent";
    TestFolder folder;
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    const PeFixture fixture = fixture_stub({}, true);
    const std::vector<u8> stub = fixture.build();
    std::ofstream(folder.at("stub.exe"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stub.data()), std::streamsize(stub.size()));
    ASSERT_TRUE(signer.sign(folder.at("stub.exe"), folder.at("signed-stub.exe")));
    ASSERT_NE(certificate_size(fixture, folder.at("signed-stub.exe")), 0u);

    const std::string unsigned_setup = path_text(folder.at("unsigned.exe"));
    const CisoResult bundled =
        run_ciso({"bundle", "--stub", path_text(folder.at("signed-stub.exe")), KV_CISO_TREE_IMAGE,
                  "-o", unsigned_setup, "--run-exe", "readme.txt", "-q"});
    ASSERT_EQ(bundled.code, 0) << bundled.err;
    EXPECT_EQ(bundled.err, "ciso: bundle: the stub's signature was dropped; sign " +
                               unsigned_setup + " again\n");
    EXPECT_EQ(certificate_size(fixture, unsigned_setup), 0u);

    // Signed after bundling: the signature covers the container and lies behind it.
    const fs::path setup = folder.at("setup.exe");
    ASSERT_TRUE(signer.sign(unsigned_setup, setup));
    EXPECT_TRUE(signer.verify(setup));
    EXPECT_NE(certificate_size(fixture, setup), 0u);
    const CisoResult verified = run_ciso({"verify", path_text(setup)});
    EXPECT_EQ(verified.code, 0) << verified.err;
    const CisoResult info = run_ciso({"info", path_text(setup)});
    EXPECT_TRUE(has(info.out, "  RUN_EXE                readme.txt\n")) << info.out;
}

// The documented workflow for programs in parts: bundle with --split, sign the program (here
// with SHA-256, then once more with a nested signature), ship the parts beside it. The program
// verifies, lists and extracts; its blocks lie in the parts, outside the signature.
TEST(CisoBundleSigned, SplitProgramSignedAfterBundling) {
    if (!signing_test::tools_present()) GTEST_SKIP() << "osslsigncode or openssl is absent";
    TestFolder folder;
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    const std::vector<u8> stub = fixture_stub({}, false).build();
    std::ofstream(folder.at("stub.exe"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stub.data()), std::streamsize(stub.size()));
    const fs::path setup = folder.at("setup.exe");
    const CisoResult bundled =
        run_ciso({"bundle", "--stub", path_text(folder.at("stub.exe")), KV_CISO_TREE_IMAGE, "-o",
                  path_text(setup), "--run-exe", "readme.txt", "--method", "store", "--block-size",
                  "2K", "--split", "64K", "-q"});
    ASSERT_EQ(bundled.code, 0) << bundled.err;
    ASSERT_TRUE(fs::exists(folder.at("setup.exe.002")));

    const CisoResult reference =
        run_ciso({"extract", KV_CISO_TREE_IMAGE, path_text(folder.at("reference"))});
    ASSERT_EQ(reference.code, 0) << reference.err;
    const auto expect_usable = [&](const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(signer.verify(setup));
        const CisoResult verified = run_ciso({"verify", path_text(setup)});
        EXPECT_EQ(verified.code, 0) << verified.err;
        const CisoResult listed = run_ciso({"list", path_text(setup)});
        EXPECT_EQ(listed.code, 0) << listed.err;
        EXPECT_TRUE(has(listed.out, "docs/guide.txt\n")) << listed.out;
        const fs::path target = folder.at(name);
        const CisoResult extracted = run_ciso({"extract", path_text(setup), path_text(target)});
        EXPECT_EQ(extracted.code, 0) << extracted.err;
        EXPECT_EQ(tree_of(target), tree_of(folder.at("reference")));
    };
    fs::rename(setup, folder.at("unsigned.exe"));
    ASSERT_TRUE(signer.sign(folder.at("unsigned.exe"), setup));
    expect_usable("signed");
    fs::rename(setup, folder.at("signed-once.exe"));
    ASSERT_TRUE(signer.sign(folder.at("signed-once.exe"), setup, true));
    expect_usable("nested");
}

}  // namespace
