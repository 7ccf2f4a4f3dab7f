/*
 * Checks how a listing describes a symbolic link under each combination of the link options, and
 * then once its target is gone. only_entry lists a folder that must hold exactly one entry and
 * tells whether dir_next gave a description. The end compares stat_info with stat_info_follow on
 * the same dangling link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/dir_list.h"
#include "tests/base/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The description dir_next gives for the only entry of `path`, or none.
bool only_entry(const std::u16string& path, u32 options, FileInfo* info) {
    dir_enum_t* e = nullptr;
    EXPECT_EQ(dir_open(&e, path.c_str(), options), err::success);
    const FileInfo* given = nullptr;
    EXPECT_EQ(dir_next(e, nullptr, nullptr, &given), err::success);
    // When no description is given, the caller's info keeps its earlier content.
    if (given != nullptr) *info = *given;
    EXPECT_EQ(dir_next(e, nullptr, nullptr, nullptr), err::no_more_entries);
    dir_close(e);
    return given != nullptr;
}

TEST(DirListPosix, LinksByOption) {
    TestFolder folder;
    folder.make_directories("target");
    folder.make_directories("listed");
    fs::create_directory_symlink(folder.at("target"), folder.at("listed/link"));
    const std::u16string listed = folder.wide("listed");
    FileInfo info{};
    ASSERT_TRUE(only_entry(listed, 0, &info));  // the target
    EXPECT_TRUE(info.directory);
    EXPECT_FALSE(info.link);
    // The entry is still listed, but without a description.
    EXPECT_FALSE(only_entry(listed, dir_option::no_link_info, &info));
    // With both options set, link_own_info decides: the link is described by itself.
    for (u32 options :
         {dir_option::link_own_info, dir_option::no_link_info | dir_option::link_own_info}) {
        ASSERT_TRUE(only_entry(listed, options, &info));
        EXPECT_TRUE(info.link);
        EXPECT_FALSE(info.directory);
        EXPECT_EQ(info.size, 0u);
        EXPECT_NE(info.attributes & 0x400, 0u);
    }

    // A link whose target is gone is described by itself.
    fs::remove(folder.at("target"));
    ASSERT_TRUE(only_entry(listed, 0, &info));
    EXPECT_TRUE(info.link);

    EXPECT_EQ(stat_info(folder.wide("listed/link").c_str(), &info), err::success);
    EXPECT_TRUE(info.link);
    // Following the link fails because the target was removed above, while stat_info still
    // succeeds on the link.
    EXPECT_EQ(stat_info_follow(folder.wide("listed/link").c_str(), &info), err::file_not_found);
}

}  // namespace
