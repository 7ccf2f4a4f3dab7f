// Finding the part inside an executable, a cabinet host or a plain part file.
#include "image/host_placement.h"

#include <gtest/gtest.h>

#include <functional>

#include "image/ciso_geometry.h"
#include "image/ciso_records.h"
#include "tests/image/ciso_test_builder.h"

namespace {

using namespace ciso_test;

// A failed lookup is recorded but does not stop the test, so the caller then compares whatever the
// lookup left in the region.
CisoHostRegion region_of(const Bytes& bytes) {
    MemoryFile file(bytes);
    CisoHostRegion r;
    EXPECT_EQ(ciso_locate_host(file, &r), 0u);
    return r;
}

// An end of 0 leaves the region open to the end of the file, and a second start of 0 means there
// is no second region.
void expect_region(const CisoHostRegion& r, u64 start, u64 end, u64 second, const char* shows) {
    EXPECT_EQ(r.start, start) << shows;
    EXPECT_EQ(r.end, end) << shows;
    EXPECT_EQ(r.second_start, second) << shows;
}

TEST(HostPlacement, ExecutableRegionStartsBehindTheFurthestSection) {
    // Three sections; the middle one's raw data ends last, and not on the 32-byte grain.
    Bytes exe = Exe::build(0x3CC10);
    // Each pair is file offset and size of a section's raw data. The ends are 0x1200, 0x3CC10 and
    // 0x800, so the start must come from the largest end and not from the last header; 0x3CC10
    // rounded up to 32 bytes is 0x3CC20.
    put16(exe, Exe::pe + 6, 3);
    const u32 raw[3][2] = {{0x200, 0x1000}, {0x1200, 0x3BA10}, {0x600, 0x200}};
    for (u32 i = 0; i < 3; ++i) {
        const u32 s = Exe::section_table + i * 40;
        put32(exe, s + 8, 0x1000);
        put32(exe, s + 12, 0x1000 * (i + 1));
        put32(exe, s + 16, raw[i][1]);
        put32(exe, s + 20, raw[i][0]);
    }
    expect_region(region_of(exe), 0x3CC20, 0, 0, "no certificate table");
}

TEST(HostPlacement, Pe32PlusExecutable) {
    // Turns the PE32 image into PE32+: the optional header grows to 240 bytes, and the directory
    // count moves from offset 92 to 108. The old position is zeroed, so code that still looks
    // there finds no directories.
    Bytes exe = Exe::build(0x600);
    put16(exe, Exe::pe + 20, 240);
    put16(exe, Exe::optional, 0x20B);
    put32(exe, Exe::optional + 92, 0);
    put32(exe, Exe::optional + 108, 16);
    // The section table moves 16 bytes further.
    std::memmove(exe.data() + Exe::section_table + 16, exe.data() + Exe::section_table, 40);
    // The vacated bytes now belong to the optional header, as its last two data directories, and
    // must not keep remains of the section header.
    std::memset(exe.data() + Exe::section_table, 0, 16);
    append(exe, LastPart().build());
    // The certificate table starts where the part ends, at 0x720, and its single entry of 64 bytes
    // ends at 0x760. Adding 8 and rounding up to 32 gives the second region at 0x780.
    const u32 table = u32(exe.size());
    ASSERT_EQ(table, 0x720u);
    exe.resize(table + 64);
    put32(exe, table, 64);
    put16(exe, table + 4, 0x200);
    put16(exe, table + 6, 2);
    // Directory 4 is the certificate table. Its first field is a file offset, unlike the other
    // directories, which hold virtual addresses.
    put32(exe, Exe::optional + 112 + 4 * 8, table);
    put32(exe, Exe::optional + 112 + 4 * 8 + 4, 64);
    expect_region(region_of(exe), 0x600, 0x720, 0x780, "PE32+");
}

TEST(HostPlacement, CertificateTable) {
    // The executable's sections end at 0x400; `gap` bytes behind them the certificate table of
    // `entries` follows. Then the u32 at `poke_at` (when not 0) becomes `poke`, and the data
    // directory is pointed at `directory` (when its size is not 0).
    struct Row {
        const char* shows;
        u32 gap;
        std::vector<Exe::Certificate> entries;
        u32 poke_at, poke;
        u32 directory[2];
        // An end of 0 goes with a table that is rejected as a whole. An end of 0x400 with a second
        // start of 0 is a usable table without an entry that counts.
        u64 end, second;
    };
    // The second start is the end of the last entry that counts, rounded up to 8, plus 8, rounded
    // up to 32. For entries of 0x100 and 0x44 bytes at 0x400, the second ends at 0x544, which
    // becomes 0x548, then 0x550 and finally 0x560. The pokes at 0x400 and 0x500 replace the length
    // field of the first or second entry.
    const Row rows[] = {
        {"one entry", 0, {{0x100}}, 0, 0, {}, 0x400, 0x520},
        {"an entry without revision", 0, {{0x100, 0, 2}}, 0, 0, {}, 0x400, 0},
        {"an entry without type", 0, {{0x100, 0x200, 0}}, 0, 0, {}, 0x400, 0},
        {"the last real entry counts", 0, {{0x100}, {0x44}}, 0, 0, {}, 0x400, 0x560},
        {"an entry without type after a real one",
         0,
         {{0x100}, {0x44, 0x200, 0}},
         0,
         0,
         {},
         0x400,
         0x520},
        {"entries begin at multiples of 8", 0, {{0x101}, {0x41}}, 0, 0, {}, 0x400, 0x560},
        {"the table start rounded down to the grain", 16, {{0x100}}, 0, 0, {}, 0x400, 0x520},
        {"a broken second entry stops the walk", 0, {{0x100}, {0x100}}, 0x500, 0, {}, 0x400, 0x520},
        {"a second entry past the table end stops the walk",
         0,
         {{0x100}, {0x100}},
         0x500,
         0x108,
         {},
         0x400,
         0x520},
        {"entry data past the end of the file",
         0,
         {{0x100}},
         0x400,
         0x1000,
         {0x400, 0x1000},
         0x400,
         0x1420},
        {"first entry of length 0", 0, {{0x100}}, 0x400, 0, {}, 0, 0},
        {"first entry longer than the table", 0, {{0x100}}, 0x400, 0x108, {}, 0, 0},
        {"table offset not a multiple of 4", 0, {{0x100}}, 0, 0, {0x402, 0xFC}, 0, 0},
        {"table end not a multiple of 4", 0, {{0x100}}, 0, 0, {0x400, 0xFE}, 0, 0},
        {"table of 4 bytes", 0, {{0x100}}, 0, 0, {0x400, 4}, 0, 0},
        {"table end at 2^32", 0, {{0x100}}, 0, 0, {0x400, 0xFFFFFC00u}, 0, 0},
        {"table outside the file", 0, {{0x100}}, 0, 0, {0x10000, 0x100}, 0, 0},
        {"table starting in the file's last bytes", 0, {{0x100}}, 0, 0, {0x4FC, 0x100}, 0, 0},
    };
    for (const Row& row : rows) {
        Bytes exe = Exe::build(0x400);
        exe.resize(exe.size() + row.gap);
        Exe::sign(exe, row.entries);
        // Pokes and directory changes must follow sign, which lays down the entries and the
        // directory they overwrite.
        if (row.poke_at != 0) put32(exe, row.poke_at, row.poke);
        if (row.directory[1] != 0) {
            put32(exe, Exe::certificate_directory, row.directory[0]);
            put32(exe, Exe::certificate_directory + 4, row.directory[1]);
        }
        // The start stays 0x400 in every row: a rejected table costs the region its end, not its
        // beginning.
        expect_region(region_of(exe), 0x400, row.end, row.second, row.shows);
    }
}

TEST(HostPlacement, CabinetHost) {
    struct Row {
        const char* shows;
        // These are the values stored in the cabinet head. A second of 0 asks for the start to be
        // derived from region_end and distance.
        u32 region_end, distance, second;
        u64 end, second_start;
    };
    // A derived second start is region_end + distance + 8, rounded up to 32: 0x1000 + 0x100 + 8
    // gives 0x1120, and 192 + 0 + 8 gives 224. A given one is only rounded up, so 0x1011 becomes
    // 0x1020, while the region end is rounded down, from 0x1010 to 0x1000.
    const Row rows[] = {
        {"region to the end of the file", 0, 0, 0, 0, 0},
        {"second region behind the region end at the distance given", 0x1000, 0x100, 0, 0x1000,
         0x1120},
        {"second region given", 0x1000, 0x100, 0x2000, 0x1000, 0x2000},
        {"second region right at the region end", 0x1000, 0, 0x1000, 0x1000, 0x1000},
        {"region end right behind the head", 192, 0, 0, 192, 224},
        {"rounded to the grain", 0x1010, 0, 0x1011, 0x1000, 0x1020},
    };
    for (const Row& row : rows) {
        Bytes cab = cabinet_head(row.region_end, row.distance, row.second);
        expect_region(region_of(cab), 192, row.end, row.second_start, row.shows);
    }
    // Every cut of the head is too short to be a cabinet.
    const Bytes head = cabinet_head(0, 0, 0);
    // Begins with an empty file and stops one byte short of the full head.
    for (size_t n = 0; n < head.size(); ++n) {
        MemoryFile file(Bytes(head.begin(), head.begin() + n));
        CisoHostRegion r;
        EXPECT_EQ(ciso_locate_host(file, &r), 11u) << n;
    }
}

TEST(HostPlacement, ReadErrorsPassThrough) {
    MemoryFile file(Exe::build(0x400));
    // The file would be a valid executable, so the error can only come from reading. It must be
    // returned as it is, not turned into the 11 of an unknown format.
    file.failure = err::access_denied;
    CisoHostRegion r;
    EXPECT_EQ(ciso_locate_host(file, &r), err::access_denied);
    EXPECT_EQ(r.start, 0u);
}

// A signed executable holding part 1 of 2 (with the media record) in front of its certificate
// table and part 0 in the second region behind it.
TEST(HostPlacement, SecondRegionHoldsAnotherPart) {
    PartFields first;
    Bytes part0 = part_record(first);
    append(part0, filler(2048, 1));
    LastPart last;
    // Part 1 continues the stream behind the 2048 bytes of part 0. The media record counts both
    // blocks, though this part stores only the second.
    last.part.part_index = 1;
    last.part.stream_offset = 2048;
    last.media.block_count = 2;
    last.blocks = {filler(2048, 2)};
    Bytes exe = Exe::build(0x400);
    append(exe, last.build());
    // Taken before sign appends the table, since the first region has to end exactly where the
    // part does.
    const u64 region_end = exe.size();
    Exe::sign(exe, {{0x99}});
    const CisoHostRegion r = region_of(exe);
    ASSERT_EQ(r.end, region_end);
    // The entry of 0x99 bytes takes up 0xA0 once rounded to a multiple of 8.
    ASSERT_EQ(r.second_start, (region_end + 0xA0 + 8 + 31) / 32 * 32);
    // Fills the space up to the second region with zeros, so that part 0 lands exactly at the
    // computed start.
    exe.resize(r.second_start);
    append(exe, part0);
    MemoryFile file(exe);

    // Indexed by part number, not by place in the file, where part 1 comes first; the walk below
    // can then take the parts in stream order.
    CisoPartRecord records[2];
    CisoPartExtent extents[2];
    ASSERT_EQ(ciso_read_part(file, r.start, r.end, &records[1], &extents[1]), 0u);
    // With an end of 0 the part runs to the end of the file, which the check of data_end confirms.
    ASSERT_EQ(ciso_read_part(file, r.second_start, 0, &records[0], &extents[0]), 0u);
    EXPECT_EQ(records[0].part_index, 0u);
    EXPECT_EQ(records[1].part_index, 1u);
    EXPECT_EQ(extents[0].data_end, exe.size());
    u8 media[192];
    u64 media_end;
    ASSERT_TRUE(ciso_find_media_record(file, extents[1].data_start, extents[1].data_end,
                                       records[1].media_id, media, &media_end));
    // The 192-byte media record sits at the end of part 1 but is not stream data. Left in the
    // extent, it would be counted in the walk's length.
    extents[1].data_end = media_end - 192;

    CisoStreamWalk walk;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(walk.present(records[i].stream_offset, extents[i]), 0u) << i;
    // 2048 bytes from each part, joined without a gap.
    EXPECT_EQ(walk.length(), 4096u);
    CisoGeometry g;
    ASSERT_EQ(ciso_geometry(ciso_decode_media_record(media), &g), 0u);
    u64 tables;
    ASSERT_EQ(ciso_tables_start(g, walk.length(), &tables), 0u);
    // The tables start right behind the last block.
    EXPECT_EQ(tables, g.block_count * g.block_size);
}

}  // namespace
