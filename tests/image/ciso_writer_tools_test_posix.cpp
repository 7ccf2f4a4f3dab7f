// The container writer against tools nobody here wrote: a launcher-like executable signed by
// osslsigncode with a throw-away certificate from openssl, and disc images made by genisoimage.
#include <gtest/gtest.h>

#include <string>

#include "image/ciso_writer_files.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/ciso_writer_files_test_support.h"
#include "tests/image/ciso_writer_test_support.h"
#include "tests/image/signing_test_support.h"

namespace {

using namespace ciso_writer_test;
using signing_test::quoted;
using signing_test::run;

TEST(CisoWriterTools, SignedLauncherStillOpens) {
    // The launcher's own layout, packed into an unsigned stub and then signed: the certificate
    // table lands right behind the media record, where the region now ends.
    TestFolder folder;
    const Bytes stub = ciso_test::Exe::build(0x3CC00);
    // 0x575000 bytes are 2794 blocks of 2048, while the container's blocks hold 0x400000. So the
    // image becomes one full block and a shorter second one of 0x175000 bytes, and each mixes
    // zero, text and random runs.
    const Bytes image = zero_run_image(0x575000, 2048, 11);
    CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 0x400000, 6);
    o.host = CisoHostKind::executable;
    // The options hold just a pointer into the vector, so stub has to live, unresized, until
    // ciso_write returns.
    o.stub = stub.data();
    o.stub_size = u32(stub.size());
    const std::u16string unsigned_path = folder.wide("unsigned.exe");
    {
        // The inner scope destroys the outputs before the signer opens unsigned.exe by its path.
        CisoFileOutputs files(unsigned_path.c_str());
        MemoryImage source(image);
        ASSERT_EQ(ciso_write(o, source, files, nullptr), 0u);
    }
    const signing_test::Signer signer(folder.root());
    ASSERT_TRUE(signer.ready);
    const auto signed_exe = folder.at("setup.exe");
    ASSERT_TRUE(signer.sign(folder.at("unsigned.exe"), signed_exe));

    const MemoryOutputs read = read_part_files(folder, "setup.exe");
    Decoded d;
    ASSERT_TRUE(decode(read, o.media_id, &d));
    EXPECT_TRUE(d.image == image);
    EXPECT_EQ(d.region.start, 0x3CC00u);
    // The comparison below would also hold if both offsets were 0, so this rules that out first.
    EXPECT_NE(d.region.end, 0u);
    EXPECT_EQ(d.media_end, d.region.end) << "the media record ends where the signature begins";
    EXPECT_GT(read.first().size(), d.region.end);
    EXPECT_TRUE(signer.verify(signed_exe));
}

TEST(CisoWriterTools, GenisoimageImagesRoundTrip) {
    TestFolder folder;
    folder.make_directories("disc/docs");
    folder.make_file("disc/readme.txt", std::string(70000, 'r'));
    const Bytes noise = random_bytes(300000, 3);
    folder.make_file("disc/docs/data.bin", std::string(noise.begin(), noise.end()));
    folder.make_file("disc/docs/empty.txt", "");
    ASSERT_TRUE(run("genisoimage -quiet -J -R -V CISO_TEST -o " + quoted(folder.at("disc.iso")) +
                        " " + quoted(folder.at("disc")),
                    folder.at("log.txt")));
    const Bytes image = read_file(folder.at("disc.iso"));
    // An ISO image stores these files as they are, so it must be larger than the random file
    // alone.
    ASSERT_GT(image.size(), 300000u);
    struct Row {
        u8 method, hash_kind;
        u32 block_size;
        u64 part_size;
    };
    // The first row asks for small parts: 300000 random bytes do not compress and are more than
    // four times 65536. The last row has a block larger than all the files put together.
    const Row rows[] = {
        {ciso_method_lzma, ciso_hash_sha256, 32768, 65536},
        {ciso_method_deflate, ciso_hash_crc32, 2048, 0},
        {ciso_method_stored, ciso_hash_none, 0x400000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.method));
        CisoWriteOptions o = options_with(row.method, row.hash_kind, row.block_size);
        o.part_size = row.part_size;
        // The decoded image is compared inside round_trip, so its return value is not needed here.
        round_trip(o, image);
    }
}

}  // namespace
