// Read-ahead of the container reader: forward reads that have the next blocks decoded on workers
// show the same bytes; a damaged block ahead fails its own read only; random and backward reads
// are not served a wrong block; closing files and destroying the reader wait for the workers;
// memory shortage during the read-ahead costs only the read-ahead.
#include <gtest/gtest.h>

#include "image/media_verify.h"
#include "image/reader_registry.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/reader_test_support.h"
#include "tests/support/failing_new.h"

namespace {

using namespace ciso_test;
using namespace reader_test;

constexpr u32 small_block = 32768;
constexpr u32 large_block = 4194304;

// A plain part file "disc.ciso" of `block_count` blocks (text, zeros, random, text, ...), a
// patch across the second block boundary; `damaged` flips a stored byte of that block.
struct Disc {
    Disc(u32 block_size_, u32 block_count, u8 method, u8 hash_kind, int damaged = -1)
        : block_size(block_size_) {
        image = disc_image(block_count * block_size - 100, block_size, block_count + method);
        settings.image_size = u32(image.size());
        settings.block_size = block_size;
        settings.method = method;
        settings.hash_kind = hash_kind;
        settings.patch_area = patch_entry(2 * block_size - 10, filler(30, 7));
        const Container c = encode(image, settings);
        Bytes file = cut_parts(c, settings, {})[0];
        if (damaged >= 0) file[CisoPartRecord::size + c.block_starts[damaged] + 10] ^= 0x40;
        write_file(folder.at("disc.ciso"), file);
        shown = shown_image(image, settings.patch_area, 0);
    }
    ReaderPtr open() const {
        ReaderPtr reader;
        EXPECT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
        return reader;
    }
    testing::AssertionResult block_reads(IsoReader& reader, u32 block) const {
        return reads_as(reader, shown, u64(block) * block_size, block_size);
    }
    u32 block_size;
    TestFolder folder;
    Bytes image;
    ContainerSettings settings;
    Bytes shown;
};

// As the extraction reads: forward in pieces smaller and larger than a block, now and then a
// directory near the start; then a check without destination of every block.
TEST(CisoReadAhead, ForwardReadsShowTheImageInEveryMethodAndHashKind) {
    for (u8 method : {0, 1, 3}) {
        for (u8 hash_kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << "method " << int(method) << ", hash kind " << int(hash_kind));
            const Disc d(small_block, 16, method, hash_kind);
            ReaderPtr reader = d.open();
            ASSERT_TRUE(reader);
            for (const u32 piece : {small_block / 4, small_block * 3 / 2 + 5}) {
                u32 pieces = 0;
                for (u64 at = 0; at < d.image.size(); at += piece) {
                    EXPECT_TRUE(reads_as(*reader, d.shown, at, piece));
                    if (++pieces % 5 == 0) {
                        EXPECT_TRUE(reads_as(*reader, d.shown, 2048, 2048));
                    }
                }
            }
            EXPECT_EQ(media_verify(*reader, u32(d.image.size() / 2048), 2048, nullptr), 0u);
        }
    }
}

// The blocks in front of the damaged one read while it is decoded ahead; its own read fails,
// again from the cache, and the blocks behind it read.
TEST(CisoReadAhead, DamagedBlockAheadFailsOnlyItsOwnRead) {
    for (u8 hash_kind : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "hash kind " << int(hash_kind));
        const Disc d(small_block, 12, ciso_method_lzma, hash_kind, 4);
        ReaderPtr reader = d.open();
        ASSERT_TRUE(reader);
        for (u32 block = 0; block < 4; ++block) EXPECT_TRUE(d.block_reads(*reader, block));
        Bytes data(small_block);
        EXPECT_EQ(reader->read(4 * small_block + 5, data.data(), 100), err::bad_format);
        EXPECT_EQ(reader->read(4 * small_block, data.data(), small_block), err::bad_format);
        for (u32 block = 5; block < 12; ++block) EXPECT_TRUE(d.block_reads(*reader, block));
        EXPECT_EQ(media_verify(*reader, u32(d.image.size() / 2048), 2048, nullptr),
                  err::bad_format);
    }
}

// Forward runs broken by jumps ahead and back, then backward and random ranges: every block
// a slot decoded for another position must not be served.
TEST(CisoReadAhead, JumpsAndBackwardReadsShowTheImage) {
    const Disc d(small_block, 24, ciso_method_deflate, ciso_hash_crc32);
    ReaderPtr reader = d.open();
    ASSERT_TRUE(reader);
    for (u32 block : {0, 1, 2, 14, 15, 3, 4, 20, 21, 22, 23, 5, 16, 17, 6, 7, 8})
        EXPECT_TRUE(d.block_reads(*reader, block)) << block;
    for (u32 block = 24; block-- > 0;) EXPECT_TRUE(d.block_reads(*reader, block)) << block;
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
        const u64 offset = random() % d.shown.size();
        EXPECT_TRUE(reads_as(*reader, d.shown, offset, random() % (3 * small_block)));
    }
}

// Close files waits for the blocks in flight: afterwards the file can be deleted (Windows
// refuses while a handle is open), the blocks decoded ahead still read, and the next block's
// read-ahead, started by a later read, finds the file gone like the reader itself.
TEST(CisoReadAhead, CloseFilesWaitsForTheBlocksInFlight) {
    const Disc d(large_block, 8, ciso_method_deflate, ciso_hash_sha256);
    ReaderPtr reader = d.open();
    ASSERT_TRUE(reader);
    EXPECT_TRUE(d.block_reads(*reader, 0));
    EXPECT_TRUE(d.block_reads(*reader, 1));  // blocks 2 to 5 go to workers
    reader->close_files();
    EXPECT_TRUE(std::filesystem::remove(d.folder.at("disc.ciso")));
    for (u32 block = 2; block < 6; ++block) EXPECT_TRUE(d.block_reads(*reader, block)) << block;
    Bytes data(100);
    EXPECT_EQ(reader->read(6 * u64(large_block), data.data(), 100), err::file_not_found);
}

// A jump past blocks decoded ahead and never read leaves the read-ahead working: the blocks
// behind the new position are decoded ahead and still read once the file is gone.
TEST(CisoReadAhead, JumpPastBlocksDecodedAheadKeepsTheReadAhead) {
    const Disc d(small_block, 16, ciso_method_deflate, ciso_hash_crc32);
    ReaderPtr reader = d.open();
    ASSERT_TRUE(reader);
    EXPECT_TRUE(d.block_reads(*reader, 0));
    EXPECT_TRUE(d.block_reads(*reader, 1));  // blocks 2 to 5 go to workers, never read
    EXPECT_TRUE(d.block_reads(*reader, 9));
    EXPECT_TRUE(d.block_reads(*reader, 10));  // blocks 11 to 14 go to workers
    reader->close_files();
    EXPECT_TRUE(std::filesystem::remove(d.folder.at("disc.ciso")));
    for (u32 block = 11; block < 15; ++block) EXPECT_TRUE(d.block_reads(*reader, block)) << block;
}

// Destroy waits for the workers still decoding (the sanitizers see any touch afterwards).
TEST(CisoReadAhead, DestroyWithBlocksInFlight) {
    const Disc d(large_block, 8, ciso_method_deflate, ciso_hash_sha256);
    for (int round = 0; round < 4; ++round) {
        ReaderPtr reader = d.open();
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reads_as(*reader, d.shown, 0, 2 * large_block));
    }
}

// Every allocation of the read-ahead failing in turn (slots, nodes, codecs, their dictionaries
// on the workers, the workers themselves): the forward reads still show the image. The first
// block is read before, so that the reader's own decoder has its dictionary.
TEST(CisoReadAhead, MemoryShortageLosesOnlyTheReadAhead) {
    const Disc d(small_block, 12, ciso_method_lzma, ciso_hash_sha256);
    for (u32 successes = 0; successes < 40; ++successes) {
        ReaderPtr reader = d.open();
        ASSERT_TRUE(reader);
        EXPECT_TRUE(d.block_reads(*reader, 0));
        FailingNew failing(successes);
        for (u32 block = 1; block < 12; ++block)
            EXPECT_TRUE(d.block_reads(*reader, block)) << successes << " allocations, " << block;
    }
}

}  // namespace
