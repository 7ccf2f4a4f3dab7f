#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_alloc.h"

namespace {

// A current directory longer than 299 units counts as unavailable: a relative path then has
// no anchor. (Windows refuses current directories that long unless the program is long-path
// aware, so only the POSIX port can show it.)
TEST(FullPath, RelativePathWithoutAnchor) {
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
    EXPECT_EQ(full, nullptr);
    EXPECT_NE(full_path(allocator, u"D:\\w", u"x"), nullptr);  // a rooted base still anchors
}

}  // namespace
