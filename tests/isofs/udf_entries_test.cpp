// UDF file entries and directories: embedded data, extended file entries, extended attributes,
// indirect entries, allocation extents, file types, equal names, deep and wide trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/udf_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

using namespace udf_fixture;

TEST(UdfEntries, EmbeddedDataIsReadFromTheEntrysSector) {
    MediaPtr media = open_media(good_embedded_data());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "Inline Dir/ inline.txt");
    const IsoFs::Node* file = node_at(*media, "inline.txt");
    ASSERT_NE(file, nullptr);
    // The data starts behind the entry's 176 bytes, in the entry's own sector (block 3 of the
    // partition at sector 260).
    EXPECT_EQ(file->data_offset, 176u);
    EXPECT_EQ(file->first_extent.start_sector, 263u);
    EXPECT_EQ(file->first_extent.sector_count, 1u);
    EXPECT_EQ(file->size, 11u);
    EXPECT_EQ(read_path(*media, "inline.txt"), "inline data");
    // A directory whose identifiers are embedded.
    EXPECT_EQ(names_at(*media, "Inline Dir"), "x.txt");
    EXPECT_EQ(read_path(*media, "Inline Dir/x.txt"), "x\n");
}

TEST(UdfEntries, ExtendedFileEntriesGiveCreationAndWriteTimes) {
    MediaPtr media = open_media(good_extended_file_entries());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "created.txt EDir/");
    const IsoFs::Node* file = node_at(*media, "created.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(time_text(file->create_time), "2018-05-06 08:08:09.000");
    EXPECT_EQ(time_text(file->write_time), "2018-05-07 08:08:09.000");
    EXPECT_EQ(read_path(*media, "created.txt"), "created\n");
    EXPECT_EQ(read_path(*media, "EDir/inside.txt"), "inside\n");
}

TEST(UdfEntries, ExtendedAttributesGiveCreationTimes) {
    MediaPtr media = open_media(good_extended_attributes());
    ASSERT_TRUE(media);
    const struct {
        const char* name;
        const char* created;
    } cases[] = {
        {"in.txt", "2010-01-01 01:01:01.000"},    // behind the header in the entry
        {"bare.txt", "2011-02-02 02:02:02.000"},  // in the entry, without a header
        {"icb.txt", "2012-03-03 03:03:03.000"},   // behind the attribute ICB
        {"both.txt", "2013-04-04 04:04:04.000"},  // the ICB of an entry that continues
        {"none.txt", "0"},                        // the attribute has no creation time
        {"odd.txt", "2015-06-06 06:06:06.000"},   // behind a too short attribute
    };
    for (const auto& c : cases) {
        const IsoFs::Node* node = node_at(*media, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(time_text(node->create_time), c.created) << c.name;
    }
    EXPECT_EQ(read_path(*media, "icb.txt"), "icb\n");
    EXPECT_EQ(read_path(*media, "both.txt"), std::string(2048, 'b') + "ccccc");
}

TEST(UdfEntries, AnIndirectEntryLeadsToTheEntryAndTheLastEntryOfAnExtentCounts) {
    MediaPtr media = open_media(good_indirect_entry());
    ASSERT_TRUE(media);
    EXPECT_EQ(read_path(*media, "far.txt"), "far\n");
    EXPECT_EQ(read_path(*media, "last.txt"), "new\n");
}

TEST(UdfEntries, AllocationExtentsContinueTheDescriptorsOfEachKind) {
    MediaPtr media = open_media(good_allocation_extents());
    ASSERT_TRUE(media);
    const std::string expected = std::string(2048, 'A') + std::string(2048, 'B') +
                                 std::string(2048, 'C') + std::string(10, 'D');
    for (const char* name : {"chain.bin", "long.bin", "ext.bin"}) {
        EXPECT_EQ(node_at(*media, name)->size, expected.size()) << name;
        EXPECT_EQ(read_path(*media, name), expected) << name;
    }
}

TEST(UdfEntries, FileTypesAndFlagsGiveTypesAndAttributes) {
    MediaPtr media = open_media(good_file_types());
    ASSERT_TRUE(media);
    constexpr u8 hidden_system = se_attribute::hidden | se_attribute::system;
    const struct {
        const char* name;
        u8 type;
        u8 flags;
        bool data;
    } cases[] = {
        {"type0", se_type::file, 0, true},
        {"type5", se_type::file, 0, true},
        {"vat", se_type::file, 0, true},
        {"link", se_type::file, hidden_system, true},  // a symbolic link, with its target
        {"metadata", se_type::file, hidden_system, true},
        {"mirror", se_type::file, hidden_system, true},
        {"device", se_type::file, hidden_system, false},  // other types get no data
        {"archived", se_type::file, se_attribute::archive, true},
        {"system", se_type::file, se_attribute::system, true},
        {"typedir", se_type::directory, 0, false},  // the entry's type counts, not the name's
    };
    for (const auto& c : cases) {
        const IsoFs::Node* node = node_at(*media, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->type, c.type) << c.name;
        EXPECT_EQ(node->attribute_flags, c.flags) << c.name;
        if (c.type != se_type::file) continue;
        EXPECT_EQ(read_path(*media, c.name), c.data ? std::string("to ") + c.name : "") << c.name;
    }
}

TEST(UdfEntries, NamesEqualButForCaseAreAllListedAndEachIsFoundByItsOwnSpelling) {
    MediaPtr media = open_media(good_names_equal_but_for_case());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "abc ABC aBc");
    EXPECT_EQ(read_path(*media, "abc"), "lower\n");
    EXPECT_EQ(read_path(*media, "ABC"), "upper\n");
    EXPECT_EQ(read_path(*media, "aBc"), "mixed\n");
    // A spelling of none of them finds the first.
    EXPECT_EQ(read_path(*media, "Abc"), "lower\n");
}

TEST(UdfEntries, DeepAndWideTreesAreReadWhole) {
    constexpr u32 depth = 60;
    constexpr u32 width = 600;  // identifiers over 13 sectors, some crossing sector ends
    MediaPtr media = open_media(good_deep_and_wide(depth, width));
    ASSERT_TRUE(media);
    const std::map<std::string, TreeEntry> tree = media_tree(*media);
    EXPECT_EQ(tree.size(), depth + 1 + 1 + width);
    std::string path = "d0";
    for (u32 level = 1; level < depth; ++level) path += "/d" + std::to_string(level);
    ASSERT_TRUE(tree.count(path + "/leaf.txt")) << path;
    EXPECT_EQ(tree.at(path + "/leaf.txt").bytes, "leaf\n");
    EXPECT_EQ(tree.at("wide/f0000").bytes, "f0000");
    EXPECT_EQ(tree.at("wide/f0599").bytes, "f0599");
    EXPECT_EQ(node_at(*media, "wide")->status, err::no_more_entries);
}

}  // namespace
