#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_alloc.h"

namespace {

// A current directory longer than the first buffer asked with (300 units) anchors relative
// paths as any other. (Windows refuses current directories that long unless the program is
// long-path aware, so only the POSIX port can show it.)
TEST(FullPath, ALongCurrentDirectoryAnchors) {
    TestFolder folder;
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += (i > 0 ? "/" : "") + std::string(12, char('a' + i % 26));
    std::error_code error;
    std::filesystem::create_directories(folder.at(deep), error);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.at(deep), error);
    ASSERT_FALSE(error);
    TestAlloc allocator;
    const char16_t* full = full_path(allocator, nullptr, u"x");
    std::filesystem::current_path(before);
    std::u16string expected = (folder.at(deep) / "x").u16string();
    for (char16_t& unit : expected)
        if (unit == u'/') unit = u'\\';
    ASSERT_NE(full, nullptr);
    EXPECT_GT(expected.size(), 400u);
    EXPECT_EQ(std::u16string(full), expected);
}

}  // namespace
