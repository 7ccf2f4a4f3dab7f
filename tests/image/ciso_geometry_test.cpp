// Geometry, table sizes, the block start table, patches and stream continuity.
#include "image/ciso_geometry.h"

#include <gtest/gtest.h>

#include "image/ciso_patches.h"
#include "tests/image/ciso_test_builder.h"

namespace {

using namespace ciso_test;

// Goes through the encoded record instead of filling CisoGeometry by hand, so the decoder is
// exercised too. EXPECT does not stop a test: after a refusal the caller still gets `g`.
CisoGeometry geometry_of(const MediaFields& m) {
    CisoGeometry g;
    EXPECT_EQ(ciso_geometry(ciso_decode_media_record(media_record(m).data()), &g), 0u);
    return g;
}

TEST(CisoGeometry, ImageAndTableSizes) {
    struct Row {
        u8 hash_kind, method;
        u64 count;
        u32 block_size, last, patch_area;
        u64 image_size;
        u32 digest, hash_table, size_table;
    };
    // Tables are padded to multiples of 32: 9 digests of 4 bytes take 36, so 64; 9 digests of 32
    // take 288 and need no padding. The size table has 4 bytes per block and is absent with method
    // 0. In the last row 0x7FFFFFF * 4 = 0x1FFFFFFC is padded to 0x20000000.
    const Row rows[] = {
        {0, 0, 1, 2048, 1, 0, 1, 0, 0, 0},  // an image of one byte
        {1, 0, 9, 2080, 2080, 32, 8 * 2080 + 2080, 4, 64, 0},
        {2, 1, 8, 0x400000, 0x400000, 0, 8 * u64(0x400000), 32, 256, 32},
        {2, 3, 9, 32768, 100 * 32, 64, 8 * 32768 + 3200, 32, 288, 64},
        // The largest count: no table is needed, so nothing overflows.
        {0, 0, 0xFFFFFFFE, 0x400000, 0x400000, 0, u64(0xFFFFFFFE) * 0x400000, 0, 0, 0},
        // The largest tables that still fit in 32 bits.
        {2, 1, 0x7FFFFFF, 2048, 2048, 0, u64(0x7FFFFFF) * 2048, 32, 0xFFFFFFE0u, 0x20000000u},
    };
    for (const Row& r : rows) {
        MediaFields m;
        m.hash_kind = r.hash_kind;
        m.compression_method = r.method;
        m.block_count = r.count;
        m.block_size = r.block_size;
        m.last_block_size = r.last;
        m.patch_area_size = r.patch_area;
        const CisoGeometry g = geometry_of(m);
        EXPECT_EQ(g.image_size, r.image_size) << r.count;
        EXPECT_EQ(g.digest_size, r.digest) << r.count;
        EXPECT_EQ(g.hash_table_size, r.hash_table) << r.count;
        EXPECT_EQ(g.block_size_table_size, r.size_table) << r.count;
        // Summed in 64 bits, since the last row's two tables together exceed 32 bits although each
        // fits.
        EXPECT_EQ(ciso_tables_size(g), u64(r.hash_table) + r.size_table + r.patch_area) << r.count;
    }
}

TEST(CisoGeometry, RejectedGeometryLeavesZeros) {
    MediaFields m;
    m.block_count = 0;
    CisoGeometry g;
    // A nonzero value beforehand, so the zero below shows that the refusal cleared it.
    g.image_size = 5;
    EXPECT_EQ(ciso_geometry(ciso_decode_media_record(media_record(m).data()), &g), 11u);
    EXPECT_EQ(g.image_size, 0u);
    EXPECT_EQ(g.block_count, 0u);
}

TEST(CisoGeometry, BlockStartsWithEmptyAndRawBlocks) {
    MediaFields m;
    m.block_count = 4;
    m.compression_method = 3;
    m.patch_area_size = 64;
    const CisoGeometry g = geometry_of(m);
    // Four sizes of 4 bytes fill 16 bytes; padding brings the table to 32.
    Bytes sizes(32);
    put32(sizes, 0, 0);     // all zeros, nothing stored
    put32(sizes, 4, 2048);  // stored raw
    put32(sizes, 8, 32);
    put32(sizes, 12, 0);
    sizes = exact(sizes);
    // One entry more than blocks: the last is the end of the stored blocks, so block i occupies
    // starts[i] up to starts[i + 1], and equal neighbours mean an empty block.
    u64 starts[5];
    // Stored blocks (2048 + 32), the padded size table (32) and the patch area (64): 2176 bytes.
    const u64 stream_length = 2048 + 32 + 32 + 64;
    ASSERT_EQ(ciso_block_starts(sizes.data(), g, stream_length, starts), 0u);
    const u64 expected[5] = {0, 0, 2048, 2080, 2080};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(starts[i], expected[i]) << i;
    u64 tables;
    // 2176 less 96 bytes of tables gives 2080, the same place as the last block start.
    ASSERT_EQ(ciso_tables_start(g, stream_length, &tables), 0u);
    EXPECT_EQ(tables, 2080u);
    u32 bytes;
    ASSERT_EQ(ciso_block_start_table_size(4, &bytes), 0u);
    EXPECT_EQ(bytes, 40u);
    // The largest count whose table size fits in 32 bits: (0x1FFFFFFE + 1) * 8 = 0xFFFFFFF8; one
    // more block would reach 2^32.
    ASSERT_EQ(ciso_block_start_table_size(0x1FFFFFFE, &bytes), 0u);
    EXPECT_EQ(bytes, 0xFFFFFFF8u);
}

TEST(CisoPatches, WalkOfTheArea) {
    // Two overlapping patches stay in area order; an entry of another tag is skipped; a length
    // of 0 ends the area although bytes follow.
    Bytes area = patch_entry(100, filler(40, 1));
    append(area, patch_entry(0, filler(8, 2), "note"));
    append(area, patch_entry(120, filler(1, 3)));
    append(area, Bytes(32));
    append(area, filler(64, 4));
    area = exact(area);
    CisoPatch patches[3];
    u32 count;
    ASSERT_EQ(ciso_list_patches(area.data(), u32(area.size()), patches, 3, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(patches[0].image_start, 100u);
    EXPECT_EQ(patches[0].image_end, 140u);
    // The data pointer leads into the area itself, behind the 16-byte entry head, so the area must
    // outlive the list.
    EXPECT_EQ(patches[0].data, area.data() + 16);
    EXPECT_EQ(patches[1].image_start, 120u);
    EXPECT_EQ(patches[1].image_end, 121u);
    // The first entry takes 16 + 40 = 56 bytes, padded to 64, and the skipped one 16 + 8 = 24,
    // padded to 32; the third entry's head therefore starts at 96.
    EXPECT_EQ(patches[1].data, area.data() + 64 + 32 + 16);

    // Counting first, then a list too short for all.
    ASSERT_EQ(ciso_list_patches(area.data(), u32(area.size()), nullptr, 0, &count), 0u);
    EXPECT_EQ(count, 2u);
    // Cleared so that a write beyond the capacity of 1 would show. The count still reports both
    // patches, which tells a caller that its list was too short.
    patches[1] = {};
    ASSERT_EQ(ciso_list_patches(area.data(), u32(area.size()), patches, 1, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(patches[1].data, nullptr);

    EXPECT_EQ(ciso_list_patches(nullptr, 0, nullptr, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    // The last byte a patch may end at.
    const Bytes last = exact(patch_entry(~u64(0) - 174, filler(174, 5)));
    ASSERT_EQ(ciso_list_patches(last.data(), u32(last.size()), patches, 1, &count), 0u);
    // The end is exclusive, so 2^64 - 1 is the highest it can be; one byte more would wrap to 0.
    EXPECT_EQ(patches[0].image_end, ~u64(0));
}

TEST(CisoPatches, AreaCutAnywhere) {
    // The launcher container's area: one 174-byte patch, 190 of its 192 bytes in use.
    const Bytes whole = patch_entry(0x8808, filler(174, 4));
    for (u32 size = 0; size <= whole.size(); ++size) {
        const Bytes area = exact(Bytes(whole.begin(), whole.begin() + size));
        CisoPatch patch;
        // A value no result has, so a refused area must set the count to 0 itself.
        u32 count = 7;
        const err_t e = ciso_list_patches(area.data(), size, &patch, 1, &count);
        // An empty area is valid, and the 2 padding bytes after the last patch may be missing.
        // Sizes 1 to 189 cut the head or the data and are refused.
        EXPECT_EQ(e, size == 0 || size >= 190 ? 0u : 11u) << size;
        EXPECT_EQ(count, size >= 190 ? 1u : 0u) << size;
    }
}

TEST(CisoStream, ContinuityOverPresentAndMissingParts) {
    struct Part {
        bool present;
        u64 stream_offset;  // present parts
        u64 length;
        // The stream length reached so far, as a missing part's own length is unknown.
        u64 given;  // missing parts: the offset they are given
    };
    struct Row {
        const char* shows;
        std::vector<Part> parts;
        err_t expected;
        u64 stream_length;
    };
    // clang-format off
    const Row rows[] = {
        {"one part", {{true, 0, 4096, 0}}, 0, 4096},
        {"parts back to back", {{true, 0, 4096, 0}, {true, 4096, 640, 0}, {true, 4736, 32, 0}}, 0, 4768},
        {"a gap between present parts", {{true, 0, 4096, 0}, {true, 4128, 32, 0}}, 11, 0},
        {"an overlap", {{true, 0, 4096, 0}, {true, 4064, 32, 0}}, 11, 0},
        {"the first part not at 0", {{true, 32, 64, 0}}, 11, 0},
        {"a missing part between", {{true, 0, 4096, 0}, {false, 0, 0, 4096}, {true, 8192, 64, 0}}, 0, 8256},
        {"missing parts first", {{false, 0, 0, 0}, {false, 0, 0, 0}, {true, 64, 32, 0}}, 0, 96},
        {"after a missing part, right at the offset it was given",
         {{true, 0, 4096, 0}, {false, 0, 0, 4096}, {true, 4096, 32, 0}}, 0, 4128},
        {"after a missing part, below the stream so far",
         {{true, 0, 4096, 0}, {false, 0, 0, 4096}, {true, 4064, 64, 0}}, 11, 0},
        {"after a missing part, not a multiple of 32",
         {{true, 0, 4096, 0}, {false, 0, 0, 4096}, {true, 4100, 64, 0}}, 11, 0},
        {"a continuity check again after the gap",
         {{false, 0, 0, 0}, {true, 64, 32, 0}, {true, 128, 32, 0}}, 11, 0},
        {"an end beyond 64 bits", {{false, 0, 0, 0}, {true, ~u64(0) - 31, 64, 0}}, 11, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The walk carries state from part to part, so each row needs a fresh one. A present part
        // must start exactly at the length so far, except right after a missing part: then any
        // multiple of 32 not below that length is accepted. With 4096 reached, a part at 8192 of
        // 64 bytes gives 8256.
        CisoStreamWalk walk;
        err_t e = 0;
        for (const Part& p : row.parts) {
            if (p.present) {
                // The pair is the start and end of the part's data; the length is their
                // difference, so the base of 1024 must not affect the result.
                e = walk.present(p.stream_offset, {1024, 1024 + p.length});
                // Without the break, a later part's result could replace the error.
                if (e) break;
            } else {
                // A missing part does not advance the length: two in a row at the front are both
                // given 0.
                EXPECT_EQ(walk.missing(), p.given) << row.shows;
            }
        }
        EXPECT_EQ(e, row.expected) << row.shows;
        // Refused rows hold a 0 that stands for no length, so the length is compared after success
        // alone.
        if (e == 0) {
            EXPECT_EQ(walk.length(), row.stream_length) << row.shows;
        }
    }
    CisoStreamWalk walk;
    // Offset 0 is right for a first part, which leaves the reversed pair as the sole reason to
    // refuse; subtracted unsigned, 100 - 200 would wrap to a huge length.
    EXPECT_EQ(walk.present(0, {200, 100}), 11u);  // data ending before it starts
}

}  // namespace
