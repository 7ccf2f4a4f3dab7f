// The media's tree of real images, seen from the root, against what 7-Zip lists and extracts
// from the same images: names, types, sizes, file bytes and write times.
#include "tests/isofs/real_images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tests/isofs/media_walk.h"

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SevenZipEntry {
    bool directory = false;
    u64 size = 0;
    std::string modified;  // "YYYY-MM-DD hh:mm:ss", UTC
    u32 ordinal = 0;       // the entry's place in the listing: its name in NAME.content
};

// The entries of a `7z l -slt` listing: blocks of "Key = value" lines behind a line of dashes.
std::map<std::string, SevenZipEntry> parse_listing(const std::string& text) {
    std::map<std::string, SevenZipEntry> entries;
    std::istringstream lines(text);
    std::string line;
    bool in_entries = false;
    u32 ordinal = 0;
    SevenZipEntry* entry = nullptr;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "----------") in_entries = true;
        if (!in_entries) continue;
        const size_t equals = line.find(" = ");
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 3);
        if (key == "Path") {
            entry = &entries[value];
            entry->ordinal = ++ordinal;
        } else if (entry != nullptr && key == "Folder") {
            entry->directory = value == "+";
        } else if (entry != nullptr && key == "Size" && !value.empty()) {
            entry->size = std::stoull(value);
        } else if (entry != nullptr && key == "Modified") {
            entry->modified = value.substr(0, 19);
        }
    }
    return entries;
}

struct RealImage {
    const char* name;
    // What ".$media" holds, and which of its volumes is the root.
    const char* media_directory;
    const char* root;
};

// Both Joliet trees are the root, beside the primary volume; 7-Zip shows the Joliet tree too.
const RealImage real_images[] = {
    {"genisoimage-joliet", "image.iso volume01/ volume02/", "volume02"},
    {"xorriso-joliet", "image.iso volume01/ volume02/", "volume02"},
    // 7-Zip reads the Rock Ridge names of the system use area, which the media does not
    // interpret; the tree's names are plain ISO 9660 names, so both read alike.
    {"genisoimage-rockridge", "image.iso volume01/", "volume01"},
    // The enhanced descriptor's tree is the root; its identifiers carry no versions.
    {"genisoimage-level4", "image.iso volume01/ volume02/", "volume02"},
    // A UDF bridge: the UDF tree is the root, as in 7-Zip, with both ISO 9660 volumes beside it.
    {"genisoimage-udf", "image.iso udf/ volume01/ volume02/", "udf"},
    // An empty UDF 2.01 file system: nothing below the root.
    {"mkudffs-udf201", "image.iso udf/", "udf"},
};

class RealImages : public ::testing::TestWithParam<RealImage> {};

TEST_P(RealImages, TreeFromTheRootIsWhat7ZipListsAndExtracts) {
    const RealImage& image = GetParam();
    const std::string directory = real_images_directory();
    ASSERT_FALSE(directory.empty()) << "the images could not be made";
    const std::string base = directory + "/" + image.name;
    const std::string iso = file_bytes(base + ".iso");
    ASSERT_FALSE(iso.empty()) << base;
    const std::string listing = file_bytes(base + ".list");
    // The line of dashes heads the entries (there may be none) once 7-Zip opened the image.
    ASSERT_NE(listing.find("\n----------"), std::string::npos) << base;
    std::map<std::string, SevenZipEntry> expected = parse_listing(listing);

    MediaPtr media = open_media(std::vector<u8>(iso.begin(), iso.end()));
    ASSERT_TRUE(media);
    EXPECT_EQ(names_at(*media, ".$media"), image.media_directory);
    EXPECT_EQ(media->Root(), node_at(*media, std::string(".$media/") + image.root));

    const std::map<std::string, TreeEntry> tree = media_tree(*media);
    std::string seen, listed;
    for (const auto& entry : tree) seen += entry.first + "\n";
    for (const auto& entry : expected) listed += entry.first + "\n";
    EXPECT_EQ(seen, listed);
    for (const auto& [path, want] : expected) {
        const auto found = tree.find(path);
        if (found == tree.end()) continue;
        const TreeEntry& got = found->second;
        EXPECT_EQ(got.directory, want.directory) << path;
        EXPECT_EQ(time_text(got.write_time).substr(0, 19), want.modified) << path;
        if (want.directory) continue;
        EXPECT_EQ(got.size, want.size) << path;
        // Also each of the names equal but for case (Case.txt, case.TXT) reads its own bytes.
        EXPECT_EQ(got.bytes, file_bytes(base + ".content/" + std::to_string(want.ordinal))) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, RealImages, ::testing::ValuesIn(real_images),
                         [](const ::testing::TestParamInfo<RealImage>& param) {
                             std::string name = param.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
