// The container reader on executables signed by osslsigncode: a container bundled first and
// signed afterwards (the signature behind the region), alone or split with its blocks in the
// siblings, and a container whose part 0 lies in the second region behind the certificate table
// of a stub signed first. The certificate's bytes are overwritten before reading, so a read that
// ran into them would fail its block hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/ciso_writer.h"
#include "image/ciso_writer_files.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/ciso_writer_test_support.h"
#include "tests/image/reader_test_support.h"
#include "tests/image/signing_test_support.h"

namespace {

using ciso_test::Exe;
using ciso_writer_test::Bytes;
using reader_test::read_file;
using reader_test::write_file;

constexpr u32 block_size = 32768;
constexpr u32 certificate_entry_head = 8;  // length, revision, type

struct CertificateTable {
    u32 start, size;
};

CertificateTable certificate_table(const Bytes& exe) {
    return {load_le32(exe.data() + Exe::certificate_directory),
            load_le32(exe.data() + Exe::certificate_directory + 4)};
}

// Writes the image into `stub` as an executable host, into `out` (and, split into parts of at
// most `part_size` bytes, the blocks into its siblings).
void bundle(const Bytes& stub, const Bytes& image, bool second_region,
            const std::filesystem::path& out, u64 part_size = 0) {
    CisoWriteOptions o =
        ciso_writer_test::options_with(ciso_method_lzma, ciso_hash_sha256, block_size, 6);
    o.host = CisoHostKind::executable;
    o.stub = stub.data();
    o.stub_size = u32(stub.size());
    o.second_region = second_region;
    o.part_size = part_size;
    const std::u16string path = out.u16string();
    CisoFileOutputs files(path.c_str());
    ciso_writer_test::MemoryImage source(image);
    ASSERT_EQ(ciso_write(o, source, files, nullptr), 0u);
}

// Overwrites every certificate entry's bytes behind its 8-byte head (the host placement reads
// only the heads) in a copy of `exe` at `out`.
void spoil_certificates(const std::filesystem::path& exe, const std::filesystem::path& out) {
    Bytes bytes = read_file(exe);
    const CertificateTable table = certificate_table(bytes);
    for (u32 at = table.start; at + certificate_entry_head <= table.start + table.size;) {
        const u32 length = load_le32(bytes.data() + at);
        ASSERT_GT(length, certificate_entry_head);
        std::fill_n(bytes.begin() + at + certificate_entry_head, length - certificate_entry_head,
                    0xA5);
        at += (length + 7) / 8 * 8;
    }
    write_file(out, bytes);
}

void expect_reads_back(const std::filesystem::path& exe, const Bytes& image) {
    reader_test::ReaderPtr reader;
    ASSERT_EQ(reader_test::open_image(exe.u16string(), &reader), 0u) << exe;
    ASSERT_EQ(reader->size(), image.size());
    EXPECT_TRUE(reader_test::reads_as(*reader, image, 0, u32(image.size())));
    // A check without destination hashes every stored block.
    EXPECT_EQ(reader->read(0, nullptr, u32(image.size())), 0u);
}

class CisoReaderSigned : public testing::Test {
protected:
    void SetUp() override {
        if (!signing_test::tools_present()) GTEST_SKIP() << "osslsigncode or openssl is absent";
    }

    TestFolder folder;
    // Zero, text and random blocks, and a short last block.
    const Bytes image = ciso_writer_test::zero_run_image(7 * block_size + 1000, block_size, 21);
};

TEST_F(CisoReaderSigned, BundledThenSigned) {
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    bundle(Exe::build(0x400), image, false, folder.at("unsigned.exe"));
    const auto signed_exe = folder.at("setup.exe");
    ASSERT_TRUE(signer.sign(folder.at("unsigned.exe"), signed_exe));
    ASSERT_TRUE(signer.verify(signed_exe));

    // The signature went behind the container and ends the file.
    const Bytes unsigned_bytes = read_file(folder.at("unsigned.exe"));
    const Bytes signed_bytes = read_file(signed_exe);
    const CertificateTable table = certificate_table(signed_bytes);
    EXPECT_EQ(table.start, unsigned_bytes.size());
    EXPECT_EQ(u64(table.start) + table.size, signed_bytes.size());

    expect_reads_back(signed_exe, image);
    spoil_certificates(signed_exe, folder.at("spoiled.exe"));
    expect_reads_back(folder.at("spoiled.exe"), image);
}

// A split program signed after bundling, once and with a nested second signature: the index in
// front of the signature, the blocks in the siblings setup.exe.000, ... beside it.
TEST_F(CisoReaderSigned, SplitProgramSignedAfterBundling) {
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    const auto setup = folder.at("setup.exe");
    bundle(Exe::build(0x400), image, false, setup, block_size / 2);
    ASSERT_TRUE(std::filesystem::exists(folder.at("setup.exe.002")));
    std::filesystem::rename(setup, folder.at("unsigned.exe"));
    ASSERT_TRUE(signer.sign(folder.at("unsigned.exe"), setup));
    ASSERT_TRUE(signer.verify(setup));
    EXPECT_EQ(certificate_table(read_file(setup)).start,
              std::filesystem::file_size(folder.at("unsigned.exe")));
    expect_reads_back(setup, image);

    std::filesystem::rename(setup, folder.at("signed-once.exe"));
    ASSERT_TRUE(signer.sign(folder.at("signed-once.exe"), setup, true));
    ASSERT_TRUE(signer.verify(setup));
    EXPECT_GT(certificate_table(read_file(setup)).size,
              certificate_table(read_file(folder.at("signed-once.exe"))).size);
    expect_reads_back(setup, image);
}

TEST_F(CisoReaderSigned, PartZeroBehindTheSignatureOfAStubSignedFirst) {
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    write_file(folder.at("stub.exe"), Exe::build(0x400));
    ASSERT_TRUE(signer.sign(folder.at("stub.exe"), folder.at("signed-stub.exe")));
    const Bytes stub = read_file(folder.at("signed-stub.exe"));
    bundle(stub, image, true, folder.at("setup.exe"));

    // The certificate table now sits between the region (the index) and part 0 (the blocks).
    const Bytes setup = read_file(folder.at("setup.exe"));
    const CertificateTable table = certificate_table(setup);
    ASSERT_EQ(table.size, certificate_table(stub).size);
    EXPECT_GT(setup.size(), u64(table.start) + table.size + image.size() / 4);
    EXPECT_TRUE(std::equal(stub.begin() + certificate_table(stub).start, stub.end(),
                           setup.begin() + table.start));

    expect_reads_back(folder.at("setup.exe"), image);
    spoil_certificates(folder.at("setup.exe"), folder.at("spoiled.exe"));
    expect_reads_back(folder.at("spoiled.exe"), image);
}

}  // namespace
