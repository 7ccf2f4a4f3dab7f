// Hostile UDF images: loops of pointers, directories that are their ancestors, identifiers and
// lengths past their data, extents outside the image or the partition. None may hang, crash or
// read out of bounds; each ends with 11 or is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/udf_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

using namespace udf_fixture;

TEST(UdfHostile, DescriptorPointersThatLoopFailTheMountWith11) {
    EXPECT_EQ(open_error(bad_descriptor_pointer_to_itself()), err::bad_format);
    EXPECT_EQ(open_error(bad_descriptor_pointer_cycle()), err::bad_format);
}

// A node whose chain of continuations loops keeps no data and is malformed; its neighbours are
// read as usual.
TEST(UdfHostile, ChainsThatLoopMakeTheirNodeMalformed) {
    const struct {
        std::vector<u8> (*fixture)();
        const char* path;
        const char* shows;
    } cases[] = {
        {bad_indirect_entry_to_itself, "self.txt", "an indirect entry naming itself"},
        {bad_allocation_extent_loops, "loop.bin", "an allocation extent continuing in itself"},
        {bad_allocation_extent_loops, "ring.bin", "two allocation extents naming each other"},
        {bad_allocation_extent_loops, "again.bin", "descriptors continuing in their own entry"},
    };
    for (const auto& c : cases) {
        MediaPtr media = open_media(c.fixture());
        ASSERT_TRUE(media);
        const IsoFs::Node* node = node_at(*media, c.path);
        ASSERT_NE(node, nullptr) << c.shows;
        EXPECT_EQ(node->status, err::bad_format) << c.shows;
        EXPECT_EQ(node->size, 0u) << c.shows;
        EXPECT_EQ(read_path(*media, c.path), "") << c.shows;
        EXPECT_EQ(read_path(*media, "good.txt"), "good\n") << c.shows;
    }
}

TEST(UdfHostile, ADirectoryThatIsItsAncestorIsNotWalkedAgain) {
    MediaPtr media = open_media(bad_directory_is_ancestor());
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ""), "file.txt loop/ sub/");
    EXPECT_EQ(names_at(*media, "loop"), "");
    EXPECT_EQ(node_at(*media, "loop")->status, err::bad_format);
    EXPECT_EQ(names_at(*media, "sub/back"), "");
    EXPECT_EQ(node_at(*media, "sub/back")->status, err::bad_format);
    std::string paths;
    for (const auto& [path, entry] : media_tree(*media)) paths += path + " ";
    EXPECT_EQ(paths, "file.txt loop sub sub/back ");
}

TEST(UdfHostile, IdentifiersPastTheirDirectoryEndIt) {
    const struct {
        std::vector<u8> image;
        const char* shows;
        u32 status;
    } cases[] = {
        {bad_identifier_tag(), "a tag whose checksum is wrong", err::bad_format},
        {bad_identifier_beyond_directory(false), "an identifier past the data",
         err::no_more_entries},
        {bad_identifier_beyond_directory(true), "an implementation use past the data",
         err::no_more_entries},
    };
    for (const auto& c : cases) {
        MediaPtr media = open_media(c.image);
        ASSERT_TRUE(media);
        EXPECT_EQ(names_at(*media, ""), "good.txt") << c.shows;
        EXPECT_EQ(media->Root()->status, c.status) << c.shows;
        EXPECT_EQ(read_path(*media, "good.txt"), "good\n") << c.shows;
    }
}

TEST(UdfHostile, ExtentsOutsideTheImageOrThePartitionReadWith11) {
    MediaPtr image = open_media(bad_extents_beyond_image());
    ASSERT_TRUE(image);
    MediaPtr partition = open_media(bad_extents_beyond_partition());
    ASSERT_TRUE(partition);
    const struct {
        IsoFs::Media* media;
        const char* path;
        u64 size;
        u32 delivered;  // bytes read before the error
        const char* shows;
    } cases[] = {
        {image.get(), "far.bin", 10, 0, "an extent beyond the image"},
        {image.get(), "wrap.bin", 10, 0, "a block whose sector passes 32 bits"},
        {image.get(), "huge.bin", 0x3FFFFFFF, (400 - 310) * 2048, "1 GiB up to the image end"},
        {partition.get(), "out.bin", 10, 0, "an extent behind the partition"},
        {partition.get(), "edge.bin", 4096, 0, "an extent running past the partition"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(node_at(*c.media, c.path), nullptr) << c.shows;
        EXPECT_EQ(node_at(*c.media, c.path)->size, c.size) << c.shows;
        err_t error = 0;
        EXPECT_EQ(read_path(*c.media, c.path, &error).size(), c.delivered) << c.shows;
        EXPECT_EQ(error, err::bad_format) << c.shows;
    }
    // Lengths of an entry's areas that run past its sector: neither is read.
    for (const char* path : {"lengths1.txt", "lengths2.txt", "lengths3.txt"})
        EXPECT_EQ(node_at(*image, path)->size, 0u) << path;
    EXPECT_EQ(read_path(*image, "good.txt"), "good\n");
    EXPECT_EQ(read_path(*partition, "inside.bin"), std::string(2048, 'z'));
    // A directory whose entry lies behind the partition has no data.
    EXPECT_EQ(names_at(*partition, "fardir"), "");
}

TEST(UdfHostile, AttributeLengthsPastTheAreaEndTheWalk) {
    MediaPtr media = open_media(bad_attribute_lengths());
    ASSERT_TRUE(media);
    EXPECT_EQ(time_text(node_at(*media, "zero.txt")->create_time), "2016-07-07 07:07:07.000");
    EXPECT_EQ(time_text(node_at(*media, "huge.txt")->create_time), "2017-08-08 08:08:08.000");
    EXPECT_EQ(read_path(*media, "huge.txt"), "huge\n");
}

// Identifiers that share one entry whose data runs through a long chain: the volume reads at
// most as many sectors beyond each entry as the image holds, so they cannot multiply the work.
TEST(UdfHostile, NodesSharingALongChainShareOneBudget) {
    constexpr u32 files = 10;
    constexpr u32 links = 100;
    const std::vector<u8> image = bad_shared_chain(files, links);
    const u64 sectors = image.size() / 2048;
    MediaPtr media = open_media(image);
    ASSERT_TRUE(media);
    u32 whole = 0;
    std::string read_whole;
    for (u32 i = 0; i < files; ++i) {
        const std::string name = "s" + std::to_string(i);
        const IsoFs::Node* node = node_at(*media, name);
        ASSERT_NE(node, nullptr) << name;
        if (node->size == u64(links) * 2048) {
            ++whole;
            EXPECT_EQ(node->status, 0u) << name;
            read_whole = read_path(*media, name);
        } else {
            EXPECT_EQ(node->size, 0u) << name;
            EXPECT_EQ(node->status, err::bad_format) << name;
        }
    }
    EXPECT_GE(whole, 1u);
    EXPECT_LE(whole, sectors / links);
    EXPECT_TRUE(read_whole == std::string(links * 2048, 's'));
}

}  // namespace
