// Part and media records, the locator and the extension record walk.
#include "image/ciso_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/image/ciso_test_builder.h"

namespace {

using namespace ciso_test;

// The head bytes 9, 0 and 200 are all accepted, so a reader must not start to refuse a record on
// any of them. The stream offset is wider than 32 bits and ends in 0xE0, which keeps it a multiple
// of 32 like the offsets real parts are cut at.
TEST(CisoRecords, PartRecordFieldsAndTheLenientHeadBytes) {
    PartFields f;
    f.media_id = make_id(7);
    f.set_id = make_id(8);
    f.stream_offset = 0x123456789ABCDE0ull;
    f.part_index = 5;
    f.head.format_version = 9;  // any later format
    f.head.compatible_version = 0;
    f.head.third_version = 200;  // never checked
    Bytes r = part_record(f);
    // The image type fills bytes 11 to 13, so byte 14 is its NUL and byte 15 is past the compared
    // text. The CRC covers byte 15, hence the new seal; without it the record would fail for its
    // checksum instead.
    r[14] = 0;
    r[15] = 'x';  // behind the NUL that ends "iso"
    seal(r);
    r = exact(r);
    CisoPartRecord d;
    ASSERT_EQ(ciso_decode_part_record(r.data(), &d), 0u);
    EXPECT_EQ(ciso_check_head(r.data()), 0u);
    EXPECT_EQ(d.media_id, make_id(7));
    EXPECT_EQ(d.set_id, make_id(8));
    EXPECT_EQ(d.stream_offset, 0x123456789ABCDE0ull);
    EXPECT_EQ(d.part_index, 5u);
}

TEST(CisoRecords, MediaRecordFields) {
    MediaFields f;
    f.hash_kind = 2;
    f.cipher_kind = 1;
    // Needs more than 32 bits, so a decoder that reads only the low half of the count fails here.
    f.block_count = 0x1122334455ull;
    f.block_size = 0x8000;
    f.last_block_size = 0x7FE0;
    f.patch_area_size = 0x40;
    f.compression_method = 3;
    f.lzma_properties = 0x5D;
    f.index_hash = filler(32, 3);
    const Bytes r = exact(media_record(f));
    ASSERT_TRUE(ciso_media_record_accepted(r.data(), f.media_id));
    const CisoMediaRecord m = ciso_decode_media_record(r.data());
    EXPECT_EQ(m.media_id, f.media_id);
    EXPECT_EQ(m.hash_kind, 2);
    EXPECT_EQ(m.cipher_kind, 1);
    EXPECT_EQ(m.block_count, 0x1122334455ull);
    EXPECT_EQ(m.block_size, 0x8000u);
    EXPECT_EQ(m.last_block_size, 0x7FE0u);
    EXPECT_EQ(m.patch_area_size, 0x40u);
    EXPECT_EQ(m.compression_method, 3);
    EXPECT_EQ(m.lzma_properties, 0x5D);
    EXPECT_EQ(std::memcmp(m.index_hash, f.index_hash.data(), 32), 0);
}

// A part with extension records behind its media record, the last a locator `distance` back
// from the region end, which is the end of the file.
struct LocatedPart {
    // The whole file: part record 0 to 96, block to 2144, media record to 2336, extension records
    // to 2528.
    Bytes bytes;
    // File offset just behind the media record, 2528 - 192 = 2336, which is also where the
    // extension walk starts.
    u64 media_end;
};
LocatedPart located_part(const std::function<void(Bytes& locator)>& change = [](Bytes&) {}) {
    LastPart c;
    c.blocks = {filler(2048, 1)};
    c.extensions = extension_record(96, 2);
    append(c.extensions, extension_record(32, 0xEE));  // an unknown type is allowed
    // The distance counts back from the region end to the end of the media record, so it spans all
    // three extension records, the locator's own 64 bytes included.
    Bytes loc = locator(make_id(1), 96 + 32 + 64);
    // The locator is already sealed here; a change to bytes 8 and up breaks its CRC unless the
    // callback seals it again.
    change(loc);
    append(c.extensions, loc);
    Bytes b = c.build();
    return {b, b.size() - (96 + 32 + 64)};
}

TEST(CisoRecords, MediaRecordFoundThroughTheLocator) {
    const LocatedPart p = located_part();
    ASSERT_EQ(p.bytes.size(), 2528u);  // the locator cases below count on it
    MemoryFile file(p.bytes);
    u8 record[192];
    u64 media_end;
    ASSERT_TRUE(
        ciso_find_media_record(file, 96, file.bytes.size(), make_id(1), record, &media_end));
    EXPECT_EQ(media_end, p.media_end);
    EXPECT_EQ(std::memcmp(record, p.bytes.data() + p.media_end - 192, 192), 0);
    EXPECT_EQ(ciso_walk_extensions(file, media_end, file.bytes.size()), 0u);
}

// The second argument is the lowest offset at which the record may begin. It begins at 2144: a
// bound of 2144 still admits it, while 2176, one 32-byte step later, would let it overlap the
// data.
TEST(CisoRecords, LocatedMediaRecordMustLieBehindTheData) {
    const LocatedPart p = located_part();
    MemoryFile file(p.bytes);
    u8 record[192];
    u64 media_end;
    EXPECT_TRUE(ciso_find_media_record(file, p.media_end - 192, file.bytes.size(), make_id(1),
                                       record, &media_end));
    EXPECT_FALSE(ciso_find_media_record(file, p.media_end - 160, file.bytes.size(), make_id(1),
                                        record, &media_end));
}

TEST(CisoRecords, LocatedMediaRecordMustEndOnTheGrain) {
    // A valid media record ending at 2344, 8 bytes off the grain, with a locator pointing at it.
    Bytes b = part_record({});
    // The 8 extra bytes shift the media record to 2152 through 2344. The 24 zero bytes behind it
    // bring the locator back onto a multiple of 32, so the region end at 2432 is aligned and only
    // the record's own end is off: 2432 - 88 = 2344.
    append(b, filler(2048 + 8, 1));
    append(b, media_record({}));
    b.resize(b.size() + 24);
    append(b, locator(make_id(1), 88));
    ASSERT_EQ(b.size(), 2432u);
    MemoryFile file(b);
    u8 record[192];
    u64 media_end;
    EXPECT_FALSE(ciso_find_media_record(file, 96, b.size(), make_id(1), record, &media_end));
}

TEST(CisoRecords, LocatorsThatFindNoMediaRecord) {
    struct Row {
        const char* shows;
        std::function<void(Bytes&)> change;
        // True where the changed locator gets a valid CRC again, so that the row is refused for
        // the field it names and not for its checksum. Only the CRC row leaves it false.
        bool reseal;
    };
    // With the region end at 2528, distance 2464 puts the record's end at 64, inside the 96-byte
    // part record. Distance 128 gives 2400, which is aligned and in range, so only the check of
    // the bytes found there can refuse it.
    const Row rows[] = {
        {"wrong CRC", [](Bytes& l) { l[40] = 1; }, false},
        {"another container", [](Bytes& l) { l[16] ^= 1; }, true},
        {"type 2", [](Bytes& l) { l[12] = 2; }, true},
        {"size field 96", [](Bytes& l) { put32(l, 8, 96); }, true},
        {"wrong magic", [](Bytes& l) { l[2] = 'X'; }, true},
        {"distance not a multiple of 32", [](Bytes& l) { put64(l, 32, 96 + 32 + 64 + 8); }, true},
        {"distance 0: the record would end at the region end", [](Bytes& l) { put64(l, 32, 0); },
         true},
        {"distance beyond the region", [](Bytes& l) { put64(l, 32, ~u64(0)); }, true},
        {"distance into the part record", [](Bytes& l) { put64(l, 32, 2528 - 64); }, true},
        {"distance to a place that holds no media record", [](Bytes& l) { put64(l, 32, 96 + 32); },
         true},
    };
    for (const Row& row : rows) {
        MemoryFile file(located_part([&](Bytes& l) {
                            row.change(l);
                            if (row.reseal) seal(l);
                        }).bytes);
        u8 record[192];
        // Starts at a nonzero value so that the 0 expected below proves the search clears it on
        // failure.
        u64 media_end = 1;
        EXPECT_FALSE(
            ciso_find_media_record(file, 96, file.bytes.size(), make_id(1), record, &media_end))
            << row.shows;
        EXPECT_EQ(media_end, 0u);
    }
}

// The file is 96 + 192 = 288 bytes, so the media record ends at the region end and is found
// without a locator. A start of 128 leaves only 160 bytes, and a start of 288 with an end of 96
// must not wrap around in unsigned arithmetic. The end at 4096 is past the file, where reads fail.
TEST(CisoRecords, NoMediaRecordInASmallRegionOrAnUnreadableFile) {
    LastPart c;
    MemoryFile file(c.build());  // part record and media record only
    u8 record[192];
    u64 media_end;
    EXPECT_TRUE(ciso_find_media_record(file, 96, 288, make_id(1), record, &media_end));
    EXPECT_FALSE(ciso_find_media_record(file, 128, 288, make_id(1), record, &media_end));
    EXPECT_FALSE(ciso_find_media_record(file, 288, 96, make_id(1), record, &media_end));
    EXPECT_FALSE(ciso_find_media_record(file, 96, 4096, make_id(1), record, &media_end));
    file.failure = err::access_denied;
    EXPECT_FALSE(ciso_find_media_record(file, 96, 288, make_id(1), record, &media_end));
}

// The 64-byte record runs from 192 to 256. The walk accepts an end at 272 with 16 bytes left over,
// and an end at 256 with none. One more byte makes 17, whose first bytes are not the extension
// magic, so it reports 11. A failed read returns its own error instead.
TEST(CisoRecords, ExtensionWalkStopsShortOfSeventeenBytes) {
    // 16 stray bytes before the region end are not a head; 17 would be read as one.
    Bytes tail = extension_record(64, 2);
    append(tail, filler(16, 1));
    Bytes file(192);
    append(file, tail);
    MemoryFile f(file);
    EXPECT_EQ(ciso_walk_extensions(f, 192, f.bytes.size()), 0u);
    EXPECT_EQ(ciso_walk_extensions(f, 192, f.bytes.size() - 16), 0u);
    f.bytes.push_back(0);
    EXPECT_EQ(ciso_walk_extensions(f, 192, f.bytes.size()), 11u);
    f.failure = err::access_denied;
    EXPECT_EQ(ciso_walk_extensions(f, 192, f.bytes.size()), err::access_denied);
}

// Unlike the media record search, which only answers false, reading a part hands the source's
// error to the caller and leaves the extent's data end at 0.
TEST(CisoRecords, PartReadErrorsPassThrough) {
    MemoryFile file(LastPart().build());
    file.failure = err::access_denied;
    CisoPartRecord r;
    CisoPartExtent x;
    EXPECT_EQ(ciso_read_part(file, 0, 0, &r, &x), err::access_denied);
    EXPECT_EQ(x.data_end, 0u);
}

}  // namespace
