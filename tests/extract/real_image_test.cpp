// A real Joliet image made by genisoimage, extracted, against what 7-Zip extracts from the same
// image: the same paths, and every file with 7-Zip's bytes, size and modification time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/format.h"
#include "base/str.h"
#include "extract/extract_media.h"
#include "tests/base/test_folder.h"
#include "tests/extract/extract_support.h"
#include "tests/isofs/real_images.h"

namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    for (char& c : text) c = char(str::ascii_lower(u8(c)));
    return text;
}

struct SevenZipFile {
    std::string path;
    bool folder = false;
    u64 size = 0;
    std::string modified;  // "YYYY-MM-DD hh:mm:ss", UTC
    u32 ordinal = 0;       // the entry's place in the listing, its file name in NAME.content
};

// The entries of `7z l -slt`: blocks of "Key = value" lines behind a line of dashes, keyed by
// the path folded to lower case, as the Windows file system tells names apart.
std::map<std::string, SevenZipFile> parse_listing(const std::string& text) {
    std::map<std::string, SevenZipFile> entries;
    std::istringstream lines(text);
    std::string line;
    bool in_entries = false;
    SevenZipFile entry;
    u32 ordinal = 0;
    const auto keep = [&] {
        if (entry.ordinal == 0) return;
        // The last of names equal but for case: each is written from its own node, so on a
        // file system that ignores case the last one written fills the file.
        entries[lower(entry.path)] = entry;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "----------") in_entries = true;
        const size_t equals = line.find(" = ");
        if (!in_entries || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 3);
        if (key == "Path") {
            keep();
            entry = {value, false, 0, "", ++ordinal};
        } else if (key == "Folder") {
            entry.folder = value == "+";
        } else if (key == "Size" && !value.empty()) {
            entry.size = std::stoull(value);
        } else if (key == "Modified") {
            entry.modified = value.substr(0, 19);
        }
    }
    keep();
    return entries;
}

std::string time_text(u64 filetime) {
    const civil_time_t t = civil_from_filetime(filetime);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

TEST(RealImage, GenisoimageJolietExtractsAs7ZipDoes) {
    const std::string directory = real_images_directory();
    if (directory.empty()) GTEST_SKIP() << "the real images could not be made";
    const std::string base = directory + "/genisoimage-joliet";
    const std::string iso = file_bytes(base + ".iso");
    ASSERT_FALSE(iso.empty()) << base;
    const std::map<std::string, SevenZipFile> listed = parse_listing(file_bytes(base + ".list"));
    ASSERT_FALSE(listed.empty());

    TestFolder folder;
    MediaPtr media = open_media(std::vector<u8>(iso.begin(), iso.end()));
    ASSERT_TRUE(media);
    ASSERT_EQ(ExtractMedia(folder.wide("out").c_str(), media.get()), 0u);

    std::set<std::string> seen, expected;
    for (const auto& entry : fs::recursive_directory_iterator(folder.at("out")))
        seen.insert(lower(utf8_of(entry.path().lexically_relative(folder.at("out")))));
    for (const auto& listing : listed) expected.insert(listing.first);
    EXPECT_EQ(seen, expected);
    for (const auto& [key, entry] : listed) {
        const fs::path path =
            folder.at("out") / fs::path(std::u8string(entry.path.begin(), entry.path.end()));
        if (entry.folder) {
            EXPECT_TRUE(fs::is_directory(path)) << entry.path;
            continue;
        }
        const std::string bytes = file_bytes(path);
        EXPECT_EQ(bytes.size(), entry.size) << entry.path;
        EXPECT_EQ(bytes, file_bytes(base + ".content/" + std::to_string(entry.ordinal)))
            << entry.path;
        EXPECT_EQ(time_text(write_time_of(path)), entry.modified) << entry.path;
    }
}

}  // namespace
