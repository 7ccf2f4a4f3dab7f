/*
 * Opens real files by path and checks both outcomes: a usable volume for a disc image, and an
 * error code with a null volume for a text file or a missing one.
 */
#include "isofs/open_media.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/base/test_folder.h"
#include "tests/fixtures/iso9660_fixture.h"

namespace {

TEST(OpenMedia, OpensAnImageFileThroughTheReaderRegistry) {
    TestFolder folder;
    const std::vector<u8> image = iso_fixture::good_primary_and_joliet();
    folder.make_file("disc.iso", std::string(image.begin(), image.end()));
    SeVolume* media = nullptr;
    ASSERT_EQ(OpenMedia(folder.wide("disc.iso").c_str(), handle_invalid, handle_invalid, &media),
              err::success);
    ASSERT_NE(media, nullptr);
    SeOpenInfo info{};
    // Zero path parts address the root, so this shows that the volume answers calls without
    // depending on any name in the image.
    EXPECT_EQ(media->Open(nullptr, 0, 1, &info, nullptr), err::success);
    media->Release();
}

TEST(OpenMedia, FilesNoReaderTakesOpenNothing) {
    TestFolder folder;
    folder.make_file("notes.txt", std::string(200000, 'x'));
    struct {
        std::u16string path;
        err_t error;
    } const cases[] = {
        {folder.wide("notes.txt"), err::bad_format},
        {folder.wide("missing.iso"), err::file_not_found},
    };
    for (const auto& c : cases) {
        // Starting from a non-null value proves that a failed open clears the output itself.
        SeVolume* media = reinterpret_cast<SeVolume*>(1);
        EXPECT_EQ(OpenMedia(c.path.c_str(), handle_invalid, handle_invalid, &media), c.error);
        EXPECT_EQ(media, nullptr);
    }
}

}  // namespace
