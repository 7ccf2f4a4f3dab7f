// The container writer: every method, hash kind and block size, the tables and records behind
// the blocks, and reproducibility. Containers are read back by the test-side decoder.
#include "image/ciso_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/base/test_folder.h"
#include "tests/image/ciso_writer_test_support.h"
#include "tests/image/reader_test_support.h"

namespace {

using namespace ciso_writer_test;

// The stored size each block of a round trip should have.
// Stored blocks are whole but for the last one without hashes, which ends with the image.
void expect_stored_sizes(const Decoded& d, u8 method, u8 hash_kind, u32 block_size, bool random) {
    const u64 last = d.stored_sizes.size() - 1;
    for (u64 i = 0; i <= last; ++i) {
        const u32 stored = d.stored_sizes[i];
        if (method == ciso_method_stored) {
            const bool trimmed = i == last && hash_kind == ciso_hash_none;
            EXPECT_EQ(stored, trimmed ? ciso_round_up(d.geometry.last_block_size) : block_size)
                << i;
        } else if (i == last) {
            // The last block is mostly padding: zeros, or random bytes followed by zeros.
            EXPECT_EQ(stored == 0, !random && zero_run_kind(i) == 0) << "last block";
            EXPECT_LT(stored, block_size) << "last block";
        } else if (random || zero_run_kind(i) == 2) {
            EXPECT_EQ(stored, block_size) << "incompressible block " << i;
        } else if (zero_run_kind(i) == 0) {
            EXPECT_EQ(stored, 0u) << "zero block " << i;
        } else {
            EXPECT_GT(stored, 0u) << i;
            EXPECT_LT(stored, block_size / 2) << i;
        }
    }
}

TEST(CisoWriter, EveryMethodHashKindAndBlockSize) {
    // Zero runs: blocks in turn all zero, text and random, the short last block one of them.
    // Random: random bytes throughout. LZMA takes about two seconds for a random block of
    // 4 MiB, so at that size the zero-run image ends with a short random block and the random
    // image, of one block and a short one, is packed with one hash kind.
    const u8 methods[] = {ciso_method_stored, ciso_method_deflate, ciso_method_lzma};
    const u8 hash_kinds[] = {ciso_hash_none, ciso_hash_crc32, ciso_hash_sha256};
    const u32 block_sizes[] = {2048, 32768, 4194304};
    constexpr u32 last_block = 1000;
    for (u32 block_size : block_sizes) {
        const bool largest = block_size == ciso_max_block_size;
        const Bytes images[] = {
            zero_run_image(size_t(largest ? 2 : 9) * block_size + last_block, block_size, 5),
            random_bytes(size_t(largest ? 1 : 5) * block_size + last_block, 6)};
        for (u8 method : methods) {
            for (u8 hash_kind : hash_kinds) {
                for (int random = 0; random < 2; ++random) {
                    if (largest && random && hash_kind != ciso_hash_sha256) continue;
                    SCOPED_TRACE(testing::Message() << "block size " << block_size << " method "
                                                    << int(method) << " hash " << int(hash_kind)
                                                    << (random ? " random" : " zero runs"));
                    const Bytes& image = images[random];
                    const Decoded d =
                        round_trip(options_with(method, hash_kind, block_size), image);
                    EXPECT_EQ(d.stored_sizes.size(), (image.size() + block_size - 1) / block_size);
                    EXPECT_EQ(d.media.lzma_properties, method == ciso_method_lzma ? 0x5D : 0);
                    EXPECT_EQ(d.geometry.last_block_size, last_block);
                    EXPECT_EQ(d.parts.size(), 1u);
                    expect_stored_sizes(d, method, hash_kind, block_size, random);
                }
            }
        }
    }
}

TEST(CisoWriter, OneByteImageAndOddBlockSize) {
    // The smallest image, and a block size that is a multiple of 32 but not of 2048.
    const Decoded one = round_trip(options_with(ciso_method_lzma, ciso_hash_crc32, 2048), {0x41});
    EXPECT_EQ(one.geometry.block_count, 1u);
    EXPECT_EQ(one.geometry.last_block_size, 1u);
    const Bytes image = zero_run_image(20000, 2080, 3);
    const Decoded odd =
        round_trip(options_with(ciso_method_deflate, ciso_hash_sha256, 2080), image);
    EXPECT_EQ(odd.geometry.block_count, 10u);
}

// The data stream is the image, its end padded to the grain; a hash covers whole blocks, so
// with one the last block is stored whole.
TEST(CisoWriter, StoredBlocksWithoutHashesAreTheImageItself) {
    const Bytes image = zero_run_image(5 * 2048 + 7, 2048, 9);
    const Decoded d = round_trip(options_with(ciso_method_stored, ciso_hash_none, 2048), image);
    EXPECT_EQ(d.geometry.hash_table_size + d.geometry.block_size_table_size, 0u);
    EXPECT_EQ(d.stream_length, 5u * 2048 + 32);
    // The reader takes it as it is: the image, and zeros behind it.
    MemoryOutputs files;
    ASSERT_EQ(pack(options_with(ciso_method_stored, ciso_hash_none, 2048), image, &files), 0u);
    TestFolder folder;
    reader_test::write_file(folder.at("stored.ciso"), files.first());
    reader_test::ReaderPtr reader;
    ASSERT_EQ(reader_test::open_image(folder.wide("stored.ciso"), &reader), 0u);
    EXPECT_TRUE(reader_test::reads_as(*reader, image, 0, 6 * 2048));
    EXPECT_EQ(reader->read(0, nullptr, 6 * 2048), 0u);
    const Decoded hashed =
        round_trip(options_with(ciso_method_stored, ciso_hash_crc32, 2048), image);
    EXPECT_EQ(hashed.stream_length, 6u * 2048 + hashed.geometry.hash_table_size);
}

TEST(CisoWriter, ReproducibleWhateverTheThreads) {
    const Bytes image = zero_run_image(40 * 32768 + 123, 32768, 4);
    CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 32768, 6);
    o.part_size = 200 * 1024;
    // One thread, all of them, a few; and each again.
    const u32 thread_counts[] = {1, 0, 3, 1, 0};
    std::map<u32, Bytes> reference_files;
    for (u32 threads : thread_counts) {
        o.threads = threads;
        MemoryOutputs files;
        ASSERT_EQ(pack(o, image, &files), 0u);
        std::map<u32, Bytes> bytes;
        for (const auto& [file, output] : files.files) bytes[file] = output.bytes;
        if (reference_files.empty()) reference_files = bytes;
        EXPECT_TRUE(bytes == reference_files) << threads << " threads";
    }
    EXPECT_GT(reference_files.size(), 2u);
}

TEST(CisoWriter, PatchesAreLaidOverTheImage) {
    const Bytes image = zero_run_image(4 * 2048, 2048, 2);
    const Bytes a(174, 0xA5), b(40, 0x5A), c(1, 0x11);
    // b overlaps the end of a and is laid over it; c is the image's last byte.
    const CisoWritePatch patches[] = {{0x808, a.data(), u32(a.size())},
                                      {0x808 + 160, b.data(), u32(b.size())},
                                      {image.size() - 1, c.data(), 1}};
    CisoWriteOptions o = options_with(ciso_method_deflate, ciso_hash_sha256, 2048);
    o.patches = patches;
    o.patch_count = 3;
    MemoryOutputs files;
    MemoryImage source(image);
    ASSERT_EQ(ciso_write(o, source, files, nullptr), 0u);
    Decoded d;
    ASSERT_TRUE(decode(files, o.media_id, &d));
    EXPECT_EQ(d.geometry.patch_area_size, 192u + 64 + 32);
    Bytes expected = image;
    std::copy(a.begin(), a.end(), expected.begin() + 0x808);
    std::copy(b.begin(), b.end(), expected.begin() + 0x808 + 160);
    expected.back() = 0x11;
    EXPECT_TRUE(d.image == expected);
}

TEST(CisoWriter, ExtensionRecordsAndTheLocator) {
    const Bytes image = zero_run_image(3 * 2048, 2048, 1);
    const Bytes body(40, 7);
    const CisoWriteExtension records[] = {{3, body.data(), u32(body.size())}, {200, nullptr, 0}};
    struct Row {
        const char* shows;
        u32 count;
        bool locator;
        u64 behind;  // bytes behind the media record
    };
    const Row rows[] = {
        {"no records", 0, false, 0},
        {"the locator alone", 0, true, 64},
        {"two records and the locator", 2, true, 64 + 32 + 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_crc32, 2048);
        o.extensions = records;
        o.extension_count = row.count;
        o.locator = row.locator;
        MemoryOutputs files;
        const Decoded d = round_trip(o, image, &files);
        EXPECT_EQ(files.first().size() - d.media_end, row.behind);
    }
}

TEST(CisoWriter, BadOptionsAreRefused) {
    const Bytes body(4, 1);
    const Bytes patch(8, 2);
    const CisoWriteExtension locator_type[] = {{1, body.data(), 4}};
    const CisoWriteExtension encrypted_type[] = {{2, body.data(), 4}};
    const CisoWriteExtension plain_type[] = {{3, body.data(), 4}};
    const CisoWritePatch empty_patch[] = {{0, patch.data(), 0}};
    const CisoWritePatch outside[] = {{4096 - 7, patch.data(), 8}};
    const Bytes not_an_exe(4096, 0);
    struct Row {
        const char* shows;
        std::function<void(CisoWriteOptions&)> change;
    };
    const Row rows[] = {
        {"method 2", [](CisoWriteOptions& o) { o.method = 2; }},
        {"level 10", [](CisoWriteOptions& o) { o.level = 10; }},
        {"hash kind 3", [](CisoWriteOptions& o) { o.hash_kind = 3; }},
        {"block size 2047", [](CisoWriteOptions& o) { o.block_size = 2047; }},
        {"block size 2016", [](CisoWriteOptions& o) { o.block_size = 2016; }},
        {"block size 0x400020", [](CisoWriteOptions& o) { o.block_size = 0x400020; }},
        {"block size 2064", [](CisoWriteOptions& o) { o.block_size = 2064; }},
        {"an empty patch",
         [&](CisoWriteOptions& o) { o.patches = empty_patch, o.patch_count = 1; }},
        {"a patch past the image",
         [&](CisoWriteOptions& o) { o.patches = outside, o.patch_count = 1; }},
        {"a record without the locator",
         [&](CisoWriteOptions& o) { o.extensions = plain_type, o.extension_count = 1; }},
        {"a record of the locator's type",
         [&](CisoWriteOptions& o) {
             o.extensions = locator_type, o.extension_count = 1, o.locator = true;
         }},
        {"a record of the encrypted container's type",
         [&](CisoWriteOptions& o) {
             o.extensions = encrypted_type, o.extension_count = 1, o.locator = true;
         }},
        {"part size not a multiple of 32", [](CisoWriteOptions& o) { o.part_size = 4096 + 16; }},
        {"part size of a record alone", [](CisoWriteOptions& o) { o.part_size = 96; }},
        {"part size too small for the tables", [](CisoWriteOptions& o) { o.part_size = 256; }},
        {"a second region without a host", [](CisoWriteOptions& o) { o.second_region = true; }},
        {"a stub that is no executable",
         [&](CisoWriteOptions& o) {
             o.host = CisoHostKind::executable;
             o.stub = not_an_exe.data();
             o.stub_size = u32(not_an_exe.size());
         }},
        {"an executable host without a stub",
         [](CisoWriteOptions& o) { o.host = CisoHostKind::executable; }},
        {"an unknown host", [](CisoWriteOptions& o) { o.host = CisoHostKind(3); }},
    };
    const Bytes image(4096, 3);
    for (const Row& row : rows) {
        CisoWriteOptions o = options_with(ciso_method_deflate, ciso_hash_sha256, 2048);
        row.change(o);
        MemoryOutputs files;
        EXPECT_EQ(pack(o, image, &files), err::invalid_parameter) << row.shows;
        EXPECT_EQ(files.opened, 0u) << row.shows;
    }
    MemoryOutputs files;
    EXPECT_EQ(pack(options_with(ciso_method_deflate, ciso_hash_sha256, 2048), {}, &files),
              err::invalid_parameter)
        << "an empty image";
}

}  // namespace
