// UDF volumes: the mount (anchors, the descriptor sequence, partitions, the file set), labels,
// names and timestamps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isofs/udf_layout.h"
#include "isofs/udf_names.h"
#include "isofs/udf_partitions.h"
#include "isofs/udf_time.h"
#include "tests/fixtures/iso9660_fixture.h"
#include "tests/fixtures/udf_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

using namespace udf_fixture;

std::vector<ListedEntry> entries_at(IsoFs::Media& media, const std::string& path) {
    SeOpenInfo info{};
    EXPECT_EQ(open_path(media, path, 77, &info), 0u) << path;
    std::vector<ListedEntry> entries = list_all(media, info.handle);
    media.Close(info.handle, se_all_sequences);
    return entries;
}

TEST(UdfVolume, ABasicVolumeIsTheRootWithItsFilesTimesAndLabel) {
    MediaPtr media = open_media(good_basic());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso udf/");
    EXPECT_EQ(media->Root(), node_at(*media, ".$media/udf"));
    // Hidden and deleted entries are listed like the others; 16-bit names become UTF-8.
    EXPECT_EQ(names_at(*media, ""),
              "deleted.txt Gr\xC3\xBC\xC3\x9F"
              "e.txt hidden.txt readme.txt Setup.exe Sub Dir/");
    EXPECT_EQ(read_path(*media, "readme.txt"), "hello\n");
    EXPECT_EQ(read_path(*media, "Setup.exe"), letters(5000, 'A'));
    EXPECT_EQ(read_path(*media, "Sub Dir/inner.txt"), "inner\n");
    EXPECT_EQ(read_path(*media,
                        "GR\xC3\x9C\xC3\x9F"
                        "E.TXT"),
              "gr\xC3\xBC\xC3\x9F"
              "e\n");

    // Write times are turned into UTC by their offsets; milliseconds come from centiseconds
    // and hundreds of microseconds.
    EXPECT_EQ(time_text(node_at(*media, "readme.txt")->write_time), "2021-03-04 03:06:07.123");
    EXPECT_EQ(time_text(node_at(*media, "Setup.exe")->write_time), "2000-01-01 04:59:58.000");
    EXPECT_EQ(node_at(*media, "Setup.exe")->create_time, 0u);

    // The volume's time is the file set's recording time (the root's is its entry's); the label
    // is the last identifier that is not empty.
    u64 created = 0;
    char16_t* label = nullptr;
    ASSERT_EQ(media->VolumeInfo(0, &created, &label), 0u);
    EXPECT_EQ(std::u16string(label), u"Files");
    media->Free(label);
    EXPECT_EQ(time_text(created), "2020-06-07 07:09:10.000");
    SeVolumeFacts facts{};
    ASSERT_EQ(media->DescribeVolume(0, &facts), 0u);
    EXPECT_STREQ(facts.directory, "udf");
    EXPECT_EQ(facts.kind, SeVolumeKind::udf);
    EXPECT_EQ(std::u16string(facts.label), u"Files");
    media->Free(facts.label);
    EXPECT_EQ(media->DescribeVolume(1, &facts), err::no_more_entries);
    EXPECT_EQ(time_text(media->Root()->write_time), "2021-03-04 05:06:07.000");

    // Ids: the position of the root's entry (block 1 of the partition at sector 260), and of
    // each child's identifier descriptor, plus one.
    EXPECT_EQ(media->Root()->id, 261u * 2048 + 1);
    std::vector<u64> ids;
    for (const ListedEntry& e : entries_at(*media, "")) {
        EXPECT_EQ(e.attribs.file_id % 4, 1u) << e.name;  // descriptors are 4-byte aligned
        for (u64 id : ids) EXPECT_NE(e.attribs.file_id, id) << e.name;
        ids.push_back(e.attribs.file_id);
    }
}

TEST(UdfVolume, TheAnchorIsFoundAt256AtTheLastSectorOr256SectorsBeforeIt) {
    const struct {
        u32 where;
        u32 sectors;
        err_t error;
    } cases[] = {
        {256, 400, err::success},    {399, 400, err::success},  // the last sector only
        {143, 400, err::success},                               // 256 before the last
        {150, 400, err::bad_format}, {199, 200, err::success},  // a small image: 256 is beyond it
        {255, 256, err::success},    {100, 256, err::bad_format},
    };
    for (const auto& c : cases) {
        const std::vector<u8> image = good_anchor_only_at(c.where, c.sectors);
        EXPECT_EQ(open_error(image), c.error) << c.where << " of " << c.sectors;
        if (c.error != err::success) continue;
        MediaPtr media = open_media(image);
        ASSERT_TRUE(media);
        EXPECT_EQ(read_path(*media, "found.txt"), "found\n");
    }
}

TEST(UdfVolume, AVolumeDescriptorPointerContinuesTheSequence) {
    MediaPtr media = open_media(good_descriptor_pointer());
    ASSERT_TRUE(media);
    EXPECT_EQ(read_path(*media, "pointed.txt"), "pointed\n");
}

TEST(UdfVolume, AMetadataPartitionIsTranslatedThroughItsFile) {
    MediaPtr media = open_media(good_metadata_partition());
    ASSERT_TRUE(media);
    // The metadata map is map 1; its file starts at block 0 of the physical partition (sector
    // 260) and holds 40 blocks.
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso udf/ udf_metadata_1");
    const IsoFs::Node* metadata = node_at(*media, ".$media/udf_metadata_1");
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->id, 260u * 2048 + 1);
    EXPECT_EQ(metadata->size, 40u * 2048);
    EXPECT_EQ(metadata->attribute_flags, se_attribute::hidden | se_attribute::system);
    // Its first block is the file set descriptor.
    const std::string partition = read_path(*media, ".$media/udf_metadata_1");
    ASSERT_EQ(partition.size(), 40u * 2048);
    EXPECT_EQ(IsoFs::udf::tag_identifier(reinterpret_cast<const u8*>(partition.data())), 256u);

    EXPECT_EQ(names_at(*media, ""), "data.txt sub/");
    EXPECT_EQ(read_path(*media, "data.txt"), letters(3000, 'a'));
    EXPECT_EQ(read_path(*media, "sub/deep.txt"), "deep\n");
    // The root's entry is a block of the metadata partition: behind the file set descriptor.
    EXPECT_EQ(media->Root()->id, (261u + 1) * 2048 + 1);
}

TEST(UdfVolume, ASparableMapEndsTheMapsAndLaterReferencesGoThroughTheFirst) {
    MediaPtr media = open_media(good_sparable_map());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "plain.txt spared.txt");
    EXPECT_EQ(read_path(*media, "spared.txt"), "spared\n");
    EXPECT_EQ(read_path(*media, "plain.txt"), "plain\n");
}

TEST(UdfVolume, ABridgeDiscHasTheUdfRootWithTheIsoVolumeBeside) {
    MediaPtr media = open_media(good_bridge());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso udf/ volume01/");
    EXPECT_EQ(media->Root(), node_at(*media, ".$media/udf"));
    EXPECT_EQ(names_at(*media, ""), "udf.txt");
    EXPECT_EQ(read_path(*media, ".$media/volume01/README.TXT"), "iso\n");
}

TEST(UdfVolume, AFailedMountLeavesNoNodeOfIts) {
    // Beside an ISO 9660 volume the failure is ignored, and ".$media" is as without UDF.
    for (bool metadata : {false, true}) {
        MediaPtr media = open_media(bad_bridge_file_set(metadata));
        ASSERT_TRUE(media);
        EXPECT_EQ(names_at(*media, ".$media"), "image.iso volume01/") << metadata;
        EXPECT_EQ(media->Root(), node_at(*media, ".$media/volume01"));
    }
    // Alone, the failure is the open's.
    const struct {
        std::vector<u8> image;
        const char* shows;
    } cases[] = {
        {iso_fixture::good_udf_descriptors_only(), "an NSR descriptor without an anchor"},
        {bad_file_set(false), "a broken file set descriptor"},
        {bad_file_set(true), "a broken file set descriptor behind a metadata partition"},
        {bad_map_table_length(), "a map table longer than its descriptor"},
    };
    for (const auto& c : cases) EXPECT_EQ(open_error(c.image), err::bad_format) << c.shows;
}

// A logical volume descriptor of 512 bytes with a map table (of at most 72 bytes).
std::vector<u8> logical_volume(const std::vector<std::vector<u8>>& maps, u32 count) {
    namespace lv = IsoFs::udf::logical_volume;
    std::vector<u8> d(IsoFs::udf::short_descriptor_size, 0);
    u32 at = lv::maps;
    for (const std::vector<u8>& m : maps) {
        std::memcpy(&d[at], m.data(), m.size());
        at += u32(m.size());
    }
    const u32 length = at - lv::maps;
    std::memcpy(&d[lv::map_table_length], &length, 4);
    std::memcpy(&d[lv::map_count], &count, 4);
    return d;
}

std::vector<u8> physical_map(u8 number) { return {1, 6, 1, 0, number, 0}; }

std::vector<u8> identified_map(const char* identifier, u8 number, u32 location) {
    namespace pm = IsoFs::udf::partition_map;
    std::vector<u8> m(pm::identified_min_length, 0);
    m[pm::type] = pm::type_identified;
    m[pm::length] = pm::identified_min_length;
    std::memcpy(&m[pm::entity_identifier], identifier, std::strlen(identifier));
    m[pm::identified_number] = number;
    std::memcpy(&m[pm::metadata_file_location], &location, 4);
    return m;
}

TEST(UdfVolume, PartitionMapsAreRecognisedUntilTheFirstUnknownOne) {
    using IsoFs::udf::PartitionMap;
    const std::vector<u8> virtual_map = identified_map("*UDF Virtual Partition", 3, 0);
    const std::vector<u8> metadata_map = identified_map("*UDF Metadata Partition", 4, 77);
    const std::vector<u8> sparable_map = identified_map("*UDF Sparable Partition", 5, 0);
    std::vector<u8> odd = physical_map(6);
    odd[1] = 7;
    const struct {
        std::vector<std::vector<u8>> maps;
        u32 count;
        std::string numbers;  // the recognised maps' partition numbers; m: with a metadata file
    } cases[] = {
        {{physical_map(1), metadata_map}, 2, "1 4m"},
        {{physical_map(1), virtual_map}, 2, "1 3"},
        {{physical_map(1), sparable_map}, 3, "1"},        // sparable ends the table
        {{physical_map(1), physical_map(2)}, 1, "1"},     // as many as announced
        {{odd, physical_map(2)}, 2, ""},                  // an odd length ends it
        {{physical_map(1), {1, 0, 0, 0, 0, 0}}, 2, "1"},  // so does a length of 0
        {{physical_map(1), {1, 6, 1, 0}}, 2, "1"},        // a map past the table's end
        {std::vector<std::vector<u8>>(11, physical_map(9)), 11, "9 9 9 9 9 9 9 9 9 9"},
    };
    for (const auto& c : cases) {
        const std::vector<u8> descriptor = logical_volume(c.maps, c.count);
        PartitionMap maps[IsoFs::udf::max_partition_maps];
        const u32 n = IsoFs::udf::parse_partition_maps(descriptor.data(), maps);
        std::string numbers;
        for (u32 i = 0; i < n; ++i) {
            if (i > 0) numbers += ' ';
            numbers += std::to_string(maps[i].number);
            if (maps[i].metadata) {
                numbers += 'm';
                EXPECT_EQ(maps[i].metadata_file_location, 77u);
            }
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST(UdfVolume, DStringsBecomeLabels) {
    const struct {
        std::string field;  // the dstring's bytes; the last byte of the field is the length
        u32 length;
        std::u16string label;
    } cases[] = {
        {"\x08"
         "Setup Disc",
         11, u"Setup Disc"},
        {name16(u"Gr\u00FC\u00DFe"), 11, u"Gr\u00FC\u00DFe"},
        {name16(u"Odd"), 6, u"Od"},  // a half pair is dropped
        {"\x08"
         "Spaces   ",
         10, u"Spaces"},
        {"\x08", 1, u""},  // compression id only
        {"\x10"
         "A",
         2, u""},  // too short for one pair
        {"\x08"
         "abc",
         200, u"abc"},                             // a length beyond the field is cut to it
        {std::string("Raw\0Tail", 8), 8, u"Raw"},  // no compression id: 8-bit text up to a NUL
        {std::string("\x08") + std::string(60, 'x'), 61, std::u16string(49, u'x')},
    };
    for (const auto& c : cases) {
        u8 field[64] = {};
        std::memcpy(field, c.field.data(), c.field.size());
        field[63] = u8(c.length);
        char16_t label[50] = u"unchanged";
        IsoFs::udf::DecodeDString(field, sizeof(field), label);
        EXPECT_EQ(std::u16string(label), c.label) << c.field;
    }
    // An empty dstring leaves the label as it was.
    u8 empty[32] = {};
    char16_t label[50] = u"kept";
    IsoFs::udf::DecodeDString(empty, sizeof(empty), label);
    EXPECT_EQ(std::u16string(label), u"kept");
}

TEST(UdfVolume, FileIdentifiersBecomeUtf8Names) {
    const struct {
        std::string identifier;
        std::string name;
    } cases[] = {
        {name8("readme.txt"), "readme.txt"},              // L - 1 characters
        {name8("caf\xE9"), "caf\xC3\xA9"},                // 8-bit units are Latin-1
        {name16(u"\u00C9t\u00E9"), "\xC3\x89t\xC3\xA9"},  // (L - 1) / 2 characters
        {name16(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {name16(u"ab").substr(0, 4), "a"},  // a half pair is dropped
        {"plain", "plain"},                 // no compression id: the raw bytes
        {"\x08", ""},
    };
    for (const auto& c : cases) {
        char16_t wide[300];
        char out[1000];
        const u32 n =
            IsoFs::udf::file_identifier_to_utf8(reinterpret_cast<const u8*>(c.identifier.data()),
                                                u32(c.identifier.size()), wide, out, sizeof(out));
        EXPECT_EQ(std::string(out, n), c.name) << c.identifier;
    }
}

TEST(UdfVolume, TimestampsBecomeUtcFileTimes) {
    const struct {
        Timestamp time;
        const char* expected;
    } cases[] = {
        {timestamp(2020, 1, 2, 3, 4, 5), "2020-01-02 03:04:05.000"},
        {timestamp(2020, 1, 2, 3, 4, 5, 90), "2020-01-02 01:34:05.000"},
        {timestamp(2020, 1, 2, 3, 4, 5, -720), "2020-01-02 15:04:05.000"},
        {timestamp(2020, 1, 2, 3, 4, 5, 0, 99, 99), "2020-01-02 03:04:05.999"},
        {timestamp(2020, 1, 2, 3, 4, 5, 0, 100), "0"},  // 1000 ms
        {timestamp(2020, 13, 2, 3, 4, 5), "0"},
        {timestamp(2021, 2, 29, 0, 0, 0), "0"},
        {timestamp(1600, 12, 31, 23, 0, 0), "0"},
        {timestamp(1601, 1, 1, 0, 30, 0, 60), "0"},                          // before 1601 in UTC
        {timestamp(2020, 1, 2, 3, 4, 5, -2047), "2020-01-02 03:04:05.000"},  // no time zone
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_text(IsoFs::UdfTimeToFileTime(c.time.data())), c.expected);
    // Only a local time (type 1) is moved by its offset.
    Timestamp utc = timestamp(2020, 1, 2, 3, 4, 5, 90);
    utc[1] &= 0x0F;
    EXPECT_EQ(time_text(IsoFs::UdfTimeToFileTime(utc.data())), "2020-01-02 03:04:05.000");
}

}  // namespace
