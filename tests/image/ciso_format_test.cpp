// The container format end to end: the launcher's own layout as a fixture, and one table of
// malformed and unsupported inputs over every structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "image/ciso_geometry.h"
#include "image/ciso_patches.h"
#include "image/ciso_records.h"
#include "image/host_placement.h"
#include "tests/image/ciso_test_builder.h"

namespace {

using namespace ciso_test;

// The image the launcher carries: SHA-256, two LZMA blocks of 4 MiB (the last holding 0x175000
// image bytes), one 174-byte patch at 0x8808, all in an executable whose sections end at 0x3CC00,
// in front of its certificate table.
Bytes launcher_container() {
    // From the region start at 0x3CC00 the 96-byte part record runs to 0x3CC60, the two blocks
    // (0xD6BC0 + 0x40E80 = 0x117A40 bytes) to 0x1546A0, the hash table to 0x1546E0, the block size
    // table to 0x154700, the patch area to 0x1547C0 and the 192-byte media record to 0x154880. The
    // tests below use these offsets as literals, so a changed size here moves the numbers they
    // expect.
    LastPart c;
    c.media.hash_kind = 2;
    c.media.block_count = 2;
    c.media.block_size = 0x400000;
    c.media.last_block_size = 0x175000;
    // A 16-byte patch head and 174 data bytes make 190, padded to the next multiple of 32: 192.
    // This has to agree with the patch area set below, because the start of the tables is worked
    // out from it.
    c.media.patch_area_size = 192;
    c.media.compression_method = 3;
    c.media.lzma_properties = 0x5D;
    // The layout test compares these bytes with the record it finds and computes no digest over
    // the tables.
    c.media.index_hash = filler(32, 9);
    c.blocks = {filler(0xD6BC0, 1), filler(0x40E80, 2)};
    c.hash_table = filler(64, 3);
    c.patch_area = patch_entry(0x8808, filler(174, 4));
    Bytes exe = Exe::build(0x3CC00);
    // The container goes on before the signature, so that the certificate table begins at 0x154880
    // and marks the end of the container's region.
    append(exe, c.build());
    EXPECT_EQ(exe.size(), 0x154880u);
    Exe::sign(exe, {{0x5A8}});
    return exe;
}

// Later calls take their ranges from the results of earlier ones: host region, part record, media
// record, geometry, stream length, tables. The calls are therefore asserted; going on after a
// failure would read through offsets that were never found.
TEST(CisoLauncherLayout, EveryStructureLiesWhereTheLayoutSays) {
    MemoryFile file(launcher_container());
    CisoHostRegion region;
    ASSERT_EQ(ciso_locate_host(file, &region), 0u);
    EXPECT_EQ(region.start, 0x3CC00u);
    EXPECT_EQ(region.end, 0x154880u);
    // The certificate entry runs to 0x154880 + 0x5A8 = 0x154E28, and 0x154E40 is the first
    // multiple of 32 behind it.
    EXPECT_EQ(region.second_start, 0x154E40u);  // behind the 0x5A8-byte signature, plus 8

    CisoPartRecord part;
    CisoPartExtent extent;
    ASSERT_EQ(ciso_read_part(file, region.start, region.end, &part, &extent), 0u);
    // Decoding settles whether the record is valid; whether its version and image type are
    // supported is this separate check on the raw bytes.
    EXPECT_EQ(ciso_check_head(file.bytes.data() + region.start), 0u);
    EXPECT_EQ(part.part_index, 0u);
    EXPECT_EQ(part.stream_offset, 0u);
    EXPECT_EQ(part.media_id, make_id(1));
    EXPECT_EQ(part.set_id, make_id(2));
    // The data begins behind the part record: 0x3CC00 + 96 (0x60).
    EXPECT_EQ(extent.data_start, 0x3CC60u);
    EXPECT_EQ(extent.data_end, 0x154880u);

    // Right in front of the signature: found at the region end, no locator needed.
    u8 record[192];
    u64 media_end;
    ASSERT_TRUE(ciso_find_media_record(file, extent.data_start, extent.data_end, part.media_id,
                                       record, &media_end));
    EXPECT_EQ(media_end, 0x154880u);
    EXPECT_EQ(std::memcmp(record, file.bytes.data() + 0x1547C0, 192), 0);
    // The media record ends exactly at the end of the data, so the range to walk is empty, which
    // has to count as success.
    EXPECT_EQ(ciso_walk_extensions(file, media_end, extent.data_end), 0u);

    const CisoMediaRecord media = ciso_decode_media_record(record);
    EXPECT_EQ(media.compression_method, 3);
    EXPECT_EQ(media.lzma_properties, 0x5D);
    EXPECT_EQ(std::memcmp(media.index_hash, filler(32, 9).data(), 32), 0);
    CisoGeometry g;
    ASSERT_EQ(ciso_geometry(media, &g), 0u);
    // One full block and the last one: 0x400000 + 0x175000 = 0x575000 bytes, or 2794 sectors of
    // 2048.
    EXPECT_EQ(g.image_size, 0x575000u);
    EXPECT_EQ(g.image_size / 2048, 2794u);
    EXPECT_EQ(g.digest_size, 32u);
    EXPECT_EQ(g.hash_table_size, 64u);
    // Two 4-byte sizes take 8 bytes, padded to 32. The hash table of two 32-byte digests needs no
    // padding.
    EXPECT_EQ(g.block_size_table_size, 32u);
    EXPECT_EQ(g.patch_area_size, 192u);

    CisoStreamWalk walk;
    // The media record does not belong to the data stream, so the extent stops 192 bytes before
    // its end: 0x1547C0 - 0x3CC60 = 0x117B60.
    ASSERT_EQ(walk.present(part.stream_offset, {extent.data_start, media_end - 192}), 0u);
    EXPECT_EQ(walk.length(), 0x117B60u);
    u64 tables;
    // The tables are found from the end of the stream: 0x117B60 less 64 + 32 + 192 = 288 (0x120)
    // leaves 0x117A40, an offset in the stream, which becomes a file offset by adding the start of
    // the data.
    ASSERT_EQ(ciso_tables_start(g, walk.length(), &tables), 0u);
    EXPECT_EQ(extent.data_start + tables, 0x1546A0u);

    // One entry more than there are blocks, the last being the end of the final block: 0xD6BC0 +
    // 0x40E80 = 0x117A40, the same offset at which the tables start.
    u64 starts[3];
    const Bytes size_table =
        exact(Bytes(file.bytes.begin() + 0x1546E0, file.bytes.begin() + 0x154700));
    ASSERT_EQ(ciso_block_starts(size_table.data(), g, walk.length(), starts), 0u);
    EXPECT_EQ(starts[1], 0xD6BC0u);
    EXPECT_EQ(starts[2], 0x117A40u);

    const u8* area = file.bytes.data() + 0x154700;
    CisoPatch patch;
    u32 count;
    ASSERT_EQ(ciso_list_patches(area, g.patch_area_size, &patch, 1, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(patch.image_start, 0x8808u);
    EXPECT_EQ(patch.image_end, 0x8808u + 174);
    // The patch points into the caller's area, just behind the 16-byte entry head, so the area has
    // to outlive the list.
    EXPECT_EQ(patch.data, area + 16);
}

// The index hash covers the index tables as stored and bytes 8 to 127 of the media record; a
// CRC-32 container lets the test compute it without a hasher.
TEST(CisoLauncherLayout, IndexHashCoverage) {
    LastPart c;
    c.media.hash_kind = 1;
    c.media.block_count = 3;
    c.media.compression_method = 1;
    // The middle block has no stored bytes, yet it still counts in the block count and has its
    // digest in the hash table.
    c.blocks = {filler(64, 1), Bytes(), filler(2048, 3)};
    c.hash_table = filler(32, 5);  // three 4-byte digests, padded
    c.patch_area = patch_entry(7, filler(20, 6));
    c.media.patch_area_size = u32(c.patch_area.size());
    const Bytes tables = c.tables();
    // Built while the index hash is still unset. That works because the hash field lies outside
    // the covered bytes, so filling it in later leaves them as they are; the other fields have to
    // be final by now.
    Bytes record = media_record(c.media);
    u32 digest = crc32(0, tables.data(), u32(tables.size()));
    // Carries the CRC of the tables on over record bytes 8 to 127 (120 of them), as if both were
    // one buffer. The order matters: the record first and the tables second would give another
    // value.
    digest = crc32(digest, record.data() + 8, 120);
    // A CRC-32 digest takes 4 bytes of the field, where the SHA-256 container above fills 32.
    c.media.index_hash = Bytes(4);
    put32(c.media.index_hash, 0, digest);
    MemoryFile file(c.build());

    u8 found[192];
    u64 media_end;
    // In a plain part file the part record lies at offset 0, so the search range begins behind its
    // 96 bytes.
    ASSERT_TRUE(ciso_find_media_record(file, 96, file.bytes.size(), make_id(1), found, &media_end));
    CisoGeometry g;
    ASSERT_EQ(ciso_geometry(ciso_decode_media_record(found), &g), 0u);
    // What lies between the 96-byte part record in front and the 192-byte media record at the end.
    const u64 stream_length = media_end - 192 - 96;
    u64 start;
    ASSERT_EQ(ciso_tables_start(g, stream_length, &start), 0u);
    // Runs to the end of the stream, so it takes in the hash table, the block size table and the
    // patch area together with their padding, the same bytes c.tables() gave above.
    u32 check = crc32(0, file.bytes.data() + 96 + start, u32(stream_length - start));
    check = crc32(check, found + CisoMediaRecord::index_hash_covered_at,
                  CisoMediaRecord::index_hash_covered_size);
    EXPECT_EQ(load_le32(found + CisoMediaRecord::index_hash_at), check);
    EXPECT_EQ(g.digest_size, 4u);
}

// --- Malformed and unsupported inputs -------------------------------------------------------

// The first failure of reading a part record as the probe does: validity, then support.
err_t part_code(const std::function<void(Bytes&)>& change) {
    // A change that is meant to reach the support check has to seal the record again, or the
    // stored CRC no longer matches and the decoder stops first: setting the version byte r[8] to 0
    // and sealing gives 1305, while flipping a bit of r[60] without sealing gives 11.
    Bytes r = part_record({});
    change(r);
    r = exact(r);
    CisoPartRecord decoded;
    if (err_t e = ciso_decode_part_record(r.data(), &decoded)) return e;
    return ciso_check_head(r.data());
}

// A plain part file whose media record is changed: the search either finds it (0) or finds no
// media record, which the reader reports as end_of_data.
err_t media_search_code(const std::function<void(Bytes&)>& change) {
    LastPart c;
    Bytes file = c.build();
    Bytes record(file.end() - 192, file.end());
    change(record);
    // The record is copied back over the last 192 bytes of the file, so a change may alter its
    // bytes but must not make it longer.
    std::copy(record.begin(), record.end(), file.end() - 192);
    MemoryFile f(file);
    u8 found[192];
    u64 end;
    // The search uses the identifier the unchanged record carries; a record resealed with another
    // identifier is passed over just like one with a wrong CRC, and both end as 38.
    return ciso_find_media_record(f, 96, f.bytes.size(), make_id(1), found, &end)
               ? err::success
               : err::end_of_data;
}

// The changed fields are encoded into a new record and decoded again, so the values pass through
// the stored form. The cases pin the order of the checks: hash kind 3 with block count 0 gives
// 1305, so the hash kind comes before the geometry, and method 2 with block size 7 gives 11, so
// the geometry comes before the method.
err_t geometry_code(const std::function<void(MediaFields&)>& change) {
    MediaFields m;
    change(m);
    CisoGeometry g;
    return ciso_geometry(ciso_decode_media_record(media_record(m).data()), &g);
}

// Two deflate blocks of 2048 bytes stored in 64 and 2048 bytes; `change` edits the block size
// table before the block start table is built over a stream of `stream_length` bytes.
err_t block_table_code(const std::function<void(Bytes&)>& change, u64 stream_length = 2144) {
    // The default stream length fits exactly: 64 + 2048 stored bytes and a 32-byte size table make
    // 2144. A length of 2176 leaves 32 bytes unaccounted for, and a first size of 96 needs 32 more
    // than there are; both give 11.
    MediaFields m;
    m.block_count = 2;
    m.compression_method = 1;
    CisoGeometry g;
    if (err_t e = ciso_geometry(ciso_decode_media_record(media_record(m).data()), &g)) return e;
    Bytes sizes(32);
    put32(sizes, 0, 64);
    put32(sizes, 4, 2048);
    change(sizes);
    sizes = exact(sizes);
    u64 start;
    // Checked before the sizes are looked at: a stream of 16 bytes cannot hold the 32-byte table
    // and is refused here.
    if (err_t e = ciso_tables_start(g, stream_length, &start)) return e;
    // Two block starts and the end of the second block.
    u64 starts[3];
    return ciso_block_starts(sizes.data(), g, stream_length, starts);
}

// The area ends exactly at the size passed, so an entry must fit with its 16-byte head: 17 data
// bytes need 33 and fail in an area of 32. The patch's end in the image must fit 64 bits too: a
// start of 2^64 - 174 with 174 bytes ends at 2^64 and is refused.
err_t patches_code(const Bytes& area) {
    const Bytes a = exact(area);
    CisoPatch patches[4];
    u32 count;
    return ciso_list_patches(a.data(), u32(a.size()), patches, 4, &count);
}

// Extension records behind a media record ending at 192, up to the end of the bytes.
err_t extensions_code(const Bytes& records) {
    // The 192 zero bytes in front occupy the place of the media record, since the walk is told
    // where to begin. A 64-byte record that claims 96 would end at 288 in a file of 256 bytes and
    // gives 11.
    Bytes file(192);
    append(file, records);
    MemoryFile f(file);
    return ciso_walk_extensions(f, 192, f.bytes.size());
}

// Besides the code, this checks what a failure leaves in the region: all zeros, from which a
// caller can go on to read the file as a plain part file.
err_t host_code(const Bytes& bytes) {
    MemoryFile f(bytes);
    CisoHostRegion r;
    const err_t e = ciso_locate_host(f, &r);
    // A rejected host leaves the plain part file's region.
    if (e != 0) {
        EXPECT_TRUE(r.start == 0 && r.end == 0 && r.second_start == 0);
    }
    return e;
}

// Starts from a 1024-byte executable, so that one edited header field is what gets it rejected.
// With the section count raised to 20, for example, the section headers need 20 * 40 = 800 bytes
// behind the other headers and no longer fit in the file.
Bytes exe_with(const std::function<void(Bytes&)>& change) {
    Bytes exe = Exe::build(0x400);
    change(exe);
    return exe;
}

// The resize cuts or extends the head to the wanted file size. The default of 256 is above the 192
// bytes a cabinet host needs, so cases about the other fields do not fail on length; 191 is one
// byte short on purpose.
Bytes cabinet_with(u32 region_end, u32 distance, u32 second, u32 size = 256) {
    Bytes b = cabinet_head(region_end, distance, second);
    b.resize(size);
    return b;
}

// An end of 0 sets no limit of its own and leaves it to the file's size. A region of 64 bytes
// cannot hold the 96-byte part record and gives 38, as does a start past the file; a start of 96
// has enough bytes but no part record there, which gives 11.
err_t read_part_code(const Bytes& bytes, u64 start, u64 end) {
    MemoryFile f(bytes);
    CisoPartRecord r;
    CisoPartExtent x;
    return ciso_read_part(f, start, end, &r, &x);
}

// Expected codes in the table: 11 for malformed data or a file that is no host, 38 where the data
// ends too early or no media record is found, 1305 for a valid structure that is not supported.
struct Case {
    const char* shows;
    std::function<err_t()> run;
    err_t expected;
};

// clang-format off
const Case cases[] = {
    // Part records.
    {"part record with a wrong magic", [] { return part_code([](Bytes& r) { r[3] = 'q'; }); }, 11},
    {"part record with a byte changed after sealing",
     [] { return part_code([](Bytes& r) { r[60] ^= 1; }); }, 11},
    {"part record with a wrong stored CRC", [] { return part_code([](Bytes& r) { r[4] ^= 1; }); }, 11},
    {"media record offered as a part record",
     [] { return part_code([](Bytes& r) { r = media_record({}); }); }, 11},
    {"format version 0",
     [] { return part_code([](Bytes& r) { r[8] = 0; seal(r); }); }, 1305},
    {"compatible version 2",
     [] { return part_code([](Bytes& r) { r[9] = 2; seal(r); }); }, 1305},
    {"image type in capitals",
     [] { return part_code([](Bytes& r) { put_text(r, 11, "ISO"); seal(r); }); }, 1305},
    {"image type longer than \"iso\"",
     [] { return part_code([](Bytes& r) { put_text(r, 11, "isox"); seal(r); }); }, 1305},
    {"image type padded with spaces",
     [] { return part_code([](Bytes& r) { put_text(r, 11, "iso  "); seal(r); }); }, 1305},
    {"image type of five letters without NUL",
     [] { return part_code([](Bytes& r) { put_text(r, 11, "isoxx"); seal(r); }); }, 1305},
    {"image type cut short", [] { return part_code([](Bytes& r) { r[13] = 0; seal(r); }); }, 1305},
    // Media records: a rejected candidate is no media record (38 from the reader).
    {"media record with a wrong CRC",
     [] { return media_search_code([](Bytes& r) { r[100] ^= 1; }); }, 38},
    {"media record of another container",
     [] { return media_search_code([](Bytes& r) { r[16] ^= 1; seal(r); }); }, 38},
    {"media record with compatible version 2",
     [] { return media_search_code([](Bytes& r) { r[9] = 2; seal(r); }); }, 38},
    {"media record with another image type",
     [] { return media_search_code([](Bytes& r) { put_text(r, 11, "udf"); seal(r); }); }, 38},
    // Geometry, in the order a reader reports it.
    {"block count 0", [] { return geometry_code([](MediaFields& m) { m.block_count = 0; }); }, 11},
    {"block size 2047", [] { return geometry_code([](MediaFields& m) { m.block_size = 2047; }); }, 11},
    {"block size 2016, aligned but below 2048",
     [] { return geometry_code([](MediaFields& m) { m.block_size = m.last_block_size = 2016; }); }, 11},
    {"block size 0x400020",
     [] { return geometry_code([](MediaFields& m) { m.block_size = 0x400020; }); }, 11},
    {"last block size 0", [] { return geometry_code([](MediaFields& m) { m.last_block_size = 0; }); }, 11},
    {"last block size above the block size",
     [] { return geometry_code([](MediaFields& m) { m.last_block_size = 2049; }); }, 11},
    {"patch area size 40",
     [] { return geometry_code([](MediaFields& m) { m.patch_area_size = 40; }); }, 11},
    {"block count 0xFFFFFFFF",
     [] { return geometry_code([](MediaFields& m) { m.block_count = 0xFFFFFFFFu; }); }, 1305},
    {"block count with a high word",
     [] { return geometry_code([](MediaFields& m) { m.block_count = u64(1) << 32; }); }, 1305},
    {"compression method 2",
     [] { return geometry_code([](MediaFields& m) { m.compression_method = 2; }); }, 1305},
    {"compression method 4",
     [] { return geometry_code([](MediaFields& m) { m.compression_method = 4; }); }, 1305},
    {"hash kind 3", [] { return geometry_code([](MediaFields& m) { m.hash_kind = 3; }); }, 1305},
    {"encrypted container", [] { return geometry_code([](MediaFields& m) { m.cipher_kind = 1; }); }, 1305},
    {"hash kind checked before the geometry",
     [] { return geometry_code([](MediaFields& m) { m.hash_kind = 3; m.block_count = 0; }); }, 1305},
    {"geometry checked before the method",
     [] { return geometry_code([](MediaFields& m) { m.compression_method = 2; m.block_size = 7; }); }, 11},
    {"SHA-256 hash table beyond 32 bits",
     [] { return geometry_code([](MediaFields& m) { m.hash_kind = 2; m.block_count = 0x8000000; }); }, 1305},
    {"block size table beyond 32 bits",
     [] { return geometry_code([](MediaFields& m) { m.compression_method = 1; m.block_count = 0x40000000; }); }, 1305},
    // Index tables.
    {"tables larger than the data stream", [] { return block_table_code([](Bytes&) {}, 16); }, 11},
    {"stored size not a multiple of 32", [] { return block_table_code([](Bytes& t) { put32(t, 0, 65); }); }, 11},
    {"stored size above the block size", [] { return block_table_code([](Bytes& t) { put32(t, 4, 2080); }); }, 11},
    {"blocks and tables short of the stream", [] { return block_table_code([](Bytes&) {}, 2176); }, 11},
    {"blocks and tables beyond the stream", [] { return block_table_code([](Bytes& t) { put32(t, 0, 96); }); }, 11},
    {"block start table beyond 32 bits",
     [] { u32 n; return ciso_block_start_table_size(0x1FFFFFFF, &n); }, 1305},
    // Patch areas.
    {"patch data past the area", [] { Bytes a = patch_entry(0, filler(17, 1)); a.resize(32); return patches_code(a); }, 11},
    {"patch head past the area",
     [] { Bytes a = patch_entry(0, filler(8, 1)); a.resize(40); put32(a, 36, 1); return patches_code(a); }, 11},
    {"skipped entry running past the area",
     [] { Bytes a = patch_entry(0, filler(40, 1), "note"); a.resize(32); return patches_code(a); }, 11},
    {"patch end beyond 64 bits", [] { return patches_code(patch_entry(~u64(0) - 173, filler(174, 1))); }, 11},
    // Extension record heads.
    {"extension record with a wrong magic",
     [] { Bytes x = extension_record(64, 2); x[0] = 'C'; return extensions_code(x); }, 11},
    {"extension record of 16 bytes",
     [] { Bytes x = extension_record(32, 2); put32(x, 8, 16); return extensions_code(x); }, 11},
    {"extension record size not a multiple of 32",
     [] { Bytes x = extension_record(64, 2); put32(x, 8, 48); return extensions_code(x); }, 11},
    {"extension record past the region end",
     [] { Bytes x = extension_record(64, 2); put32(x, 8, 96); return extensions_code(x); }, 11},
    {"garbage behind an extension record",
     [] { Bytes x = extension_record(64, 7); append(x, filler(32, 1)); return extensions_code(x); }, 11},
    // Host placements: anything rejected is a plain part file.
    {"plain part file", [] { return host_code(LastPart().build()); }, 11},
    {"too short for any host", [] { return host_code(Bytes{'M', 'Z'}); }, 11},
    {"PE header offset not a multiple of 4",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, 60, 0x82); })); }, 11},
    {"PE header offset past the file",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, 60, 0x10000); })); }, 11},
    {"PE signature \"PE\\0\\1\"", [] { return host_code(exe_with([](Bytes& b) { b[Exe::pe + 3] = 1; })); }, 11},
    {"no sections", [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::pe + 6, 0); })); }, 11},
    {"optional header size 226",
     [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::pe + 20, 226); })); }, 11},
    {"optional header size 220",
     [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::pe + 20, 220); })); }, 11},
    {"PE32+ with a 224-byte optional header",
     [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::optional, 0x20B); })); }, 11},
    {"optional header magic 0x107",
     [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::optional, 0x107); })); }, 11},
    {"15 data directories",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::optional + 92, 15); })); }, 11},
    {"file alignment 2",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::optional + 36, 2); })); }, 11},
    {"file alignment not a power of two",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::optional + 36, 0x300); })); }, 11},
    {"section alignment 32768",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::optional + 32, 0x8000); })); }, 11},
    {"section table past the end of the file",
     [] { return host_code(exe_with([](Bytes& b) { put16(b, Exe::pe + 6, 20); })); }, 11},
    {"section raw data end beyond 32 bits",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::section_table + 20, 0xFFFFFF00u); })); }, 11},
    {"section virtual end beyond 32 bits",
     [] { return host_code(exe_with([](Bytes& b) { put32(b, Exe::section_table + 12, 0xFFFFFF00u); })); }, 11},
    {"cabinet without \"cabstub1\"",
     [] { Bytes b = cabinet_with(0, 0, 0); b[183] = '2'; return host_code(b); }, 11},
    {"cabinet shorter than 192 bytes", [] { return host_code(cabinet_with(0, 0, 0, 191)); }, 11},
    {"cabinet region end inside its head", [] { return host_code(cabinet_with(100, 0, 0)); }, 11},
    {"cabinet second region without a region end", [] { return host_code(cabinet_with(0, 0, 512)); }, 11},
    {"cabinet second region below the region end", [] { return host_code(cabinet_with(1024, 0, 512)); }, 11},
    // Reading a part at its region.
    {"region too small for a part record",
     [] { return read_part_code(LastPart().build(), 0, 64); }, 38},
    {"second region start past the file", [] { return read_part_code(LastPart().build(), 4096, 0); }, 38},
    {"plain part file of a size not a multiple of 32",
     [] { Bytes b = LastPart().build(); b.push_back(0); return read_part_code(b, 0, 0); }, 11},
    {"part record at a region start that holds none",
     [] { return read_part_code(LastPart().build(), 96, 0); }, 11},
};
// clang-format on

TEST(CisoMalformed, EveryCaseYieldsItsCode) {
    // The table holds callables, so the checks inside the helpers run within this test and not
    // while the table is built. A mismatch does not stop the loop, and the case's text tells which
    // row it was.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.shows;
}

// Any single changed byte of a part record or a media record makes it invalid.
TEST(CisoMalformed, EveryChangedByteBreaksTheRecord) {
    const Bytes part = part_record({});
    for (size_t i = 0; i < part.size(); ++i) {
        Bytes r = exact(part);
        // Flipping a bit alters the byte whatever its value, so no position passes through
        // unchanged. The record is not sealed again: the CRC has to notice the change, or the
        // magic or the stored CRC itself is what was hit.
        r[i] ^= 0x40;
        CisoPartRecord decoded;
        EXPECT_EQ(ciso_decode_part_record(r.data(), &decoded), 11u) << i;
        // When the flipped byte belongs to the stream offset, the damaged record holds a wrong
        // offset; it must not reach the caller along with the error.
        EXPECT_EQ(decoded.stream_offset, 0u);
    }
    const Bytes media = media_record({});
    for (size_t i = 0; i < media.size(); ++i) {
        Bytes r = exact(media);
        r[i] ^= 0x40;
        // The identifier is the one the record was built with, so a refusal comes from the changed
        // byte and not from a foreign container, except where the identifier itself was hit.
        EXPECT_FALSE(ciso_media_record_accepted(r.data(), make_id(1))) << i;
    }
}

// The launcher's container cut at every structure boundary and around it: the host, the part
// record, the media record and the certificate table are each found only while they are whole.
TEST(CisoMalformed, TruncatedAtEveryStructureBoundary) {
    const Bytes whole = launcher_container();
    // clang-format off
    const u64 boundaries[] = {0, 2, 60, 64, Exe::pe, Exe::pe + 24, Exe::section_table,
                              Exe::section_table + 40, 0x3CC00, 0x3CC60, 0x1546A0, 0x1547C0,
                              0x154880, 0x154888, 0x154E28};
    // clang-format on
    for (u64 b : boundaries) {
        // Tries one byte less, the exact boundary and one byte more. The offsets are unsigned, so
        // boundary 0 starts at 0 instead of wrapping around.
        for (u64 cut = b ? b - 1 : 0; cut <= b + 1; ++cut) {
            MemoryFile file(Bytes(whole.begin(), whole.begin() + cut));
            CisoHostRegion region;
            const err_t e = ciso_locate_host(file, &region);
            // The host is recognised once its headers are there up to the end of the single
            // 40-byte section header; below that the file is no host.
            if (cut < Exe::section_table + 40) {
                EXPECT_EQ(e, 11u) << cut;
                continue;
            }
            ASSERT_EQ(e, 0u) << cut;
            // The start comes from the section header and not from the file's length, so a file
            // cut right behind the headers still yields 0x3CC00, far past its own end. For the
            // region's end, the first 8 bytes of the certificate entry are enough: a cut at
            // 0x154888 gives 0x154880, a cut at 0x154887 gives 0.
            EXPECT_EQ(region.start, 0x3CC00u);
            // Only a whole first certificate entry ends the region.
            EXPECT_EQ(region.end, cut >= 0x154888 ? 0x154880u : 0u) << cut;
            CisoPartRecord part;
            CisoPartExtent extent;
            const err_t p = ciso_read_part(file, region.start, region.end, &part, &extent);
            // Both codes are accepted, as the cut may fall inside the part record or leave data of
            // a length that is not valid. Without an extent there is nothing to search, so the
            // loop goes on to the next cut.
            if (p != 0) {
                EXPECT_TRUE(p == 38 || p == 11) << cut;
                continue;
            }
            u8 record[192];
            u64 media_end;
            // The media record is the last structure of the region and ends at 0x154880; with one
            // byte less it is incomplete and the search must find nothing. The range is the one
            // worked out by ciso_read_part, because region.end is 0 for the shorter cuts.
            EXPECT_EQ(ciso_find_media_record(file, extent.data_start, extent.data_end,
                                             part.media_id, record, &media_end),
                      cut >= 0x154880)
                << cut;
        }
    }
}

}  // namespace
