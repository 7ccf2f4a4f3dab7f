/*
 * Builds small directory trees in a TestFolder, deletes them with delete_tree through the wide
 * form of their path, and then asks std::filesystem what is left on disk. Paths with nothing
 * behind them, a lone file and an empty directory go through the same call as a full tree. The
 * last case builds a chain of directories exactly at the depth limit and then one level past it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/dir_list.h"
#include "tests/base/test_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(DeleteTree, RemovesEverything) {
    TestFolder folder;
    folder.make_directories("tree/a/b/c");
    folder.make_directories("tree/empty");
    folder.make_file("tree/top.txt");
    folder.make_file("tree/a/b/deep.txt", "deep");
    folder.make_file("tree/a/read-only");
    // With no write permission left for anyone, the success below shows that a read-only file does
    // not stop the deletion.
    fs::permissions(folder.at("tree/a/read-only"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(delete_tree(folder.wide("tree").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("tree")));
    EXPECT_TRUE(fs::exists(folder.root()));
}

TEST(DeleteTree, WhatIsNotThere) {
    TestFolder folder;
    EXPECT_EQ(delete_tree(folder.wide("missing").c_str()), err::success);
    // A missing parent counts as success too, not only a missing last name.
    EXPECT_EQ(delete_tree(folder.wide("missing/below").c_str()), err::success);
    folder.make_directories("empty");
    EXPECT_EQ(delete_tree(folder.wide("empty").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("empty")));
    folder.make_file("file");
    EXPECT_EQ(delete_tree(folder.wide("file").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("file")));
    EXPECT_EQ(delete_tree(u"\\\\srv"), err::invalid_name);
}

// Below the 100th saved level directories are deleted only when empty.
TEST(DeleteTree, DepthLimit) {
    TestFolder folder;
    std::string levels = "t";
    // The loop runs for 0 to 100, so with t itself the chain is 102 directories long.
    for (int i = 0; i < 101; ++i) levels += "/d";  // t and 101 levels below it
    folder.make_directories(levels);
    folder.make_file("t/d/f");
    EXPECT_EQ(delete_tree(folder.wide("t").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("t")));

    folder.make_directories(levels + "/d");  // one more level: the last but one is not empty
    EXPECT_EQ(delete_tree(folder.wide("t").c_str()), err::dir_not_empty);
    EXPECT_TRUE(fs::exists(folder.at(levels + "/d")));
    // Taking the extra level away by hand brings the chain back to the depth that succeeded
    // before.
    fs::remove(folder.at(levels + "/d"));
    EXPECT_EQ(delete_tree(folder.wide("t").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("t")));
}

}  // namespace
