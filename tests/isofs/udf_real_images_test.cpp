// The labels of real UDF images (genisoimage -udf, mkudffs) against 7-Zip's listing of their
// file sets; their trees are compared in real_images_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/str.h"
#include "tests/isofs/media_walk.h"
#include "tests/isofs/real_images.h"

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file set identifier 7-Zip lists: "    Id: " under "  File Sets:".
std::string file_set_identifier(const std::string& listing) {
    const std::string key = "\n    Id: ";
    // The search starts at "File Sets:", so an Id line before that heading is passed over. Without
    // the heading the inner find gives npos, the outer one then fails too, and the result is
    // "(none)".
    const size_t at = listing.find(key, listing.find("File Sets:"));
    if (at == std::string::npos) return "(none)";
    const size_t start = at + key.size();
    // If no '\n' follows, npos - start exceeds what remains and substr stops at the end of the
    // text.
    std::string value = listing.substr(start, listing.find('\n', start) - start);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

TEST(UdfRealImages, TheLabelIsTheFileSetIdentifier) {
    const std::string directory = real_images_directory();
    ASSERT_FALSE(directory.empty()) << "the images could not be made";
    for (const char* name : {"genisoimage-udf", "mkudffs-udf201"}) {
        const std::string base = directory + "/" + name;
        const std::string iso = file_bytes(base + ".iso");
        ASSERT_FALSE(iso.empty()) << base;
        MediaPtr media = open_media(std::vector<u8>(iso.begin(), iso.end()));
        ASSERT_TRUE(media);
        u64 created = 0;
        char16_t* label = nullptr;
        ASSERT_EQ(media->VolumeInfo(0, &created, &label), 0u) << name;
        char text[100];
        str::convert(text, sizeof(text), label, all_units);
        // The label came from media and goes back through its Free, after convert has put the text
        // into the local buffer.
        media->Free(label);
        // A missing .list reads as empty text and yields "(none)", so it cannot pass for an empty
        // identifier.
        EXPECT_EQ(text, file_set_identifier(file_bytes(base + ".list"))) << name;
        EXPECT_NE(created, 0u) << name;
    }
}

}  // namespace
