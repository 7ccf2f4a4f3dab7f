#include "base/dir_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/path.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_alloc.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::u16string full;
    u32 name_start;
    FileInfo info;
    bool described;
};

// Every entry of a listing by name; the listing's end code in `end`.
std::map<std::u16string, Entry> list(const std::u16string& path, u32 options, err_t* end) {
    std::map<std::u16string, Entry> entries;
    dir_enum_t* e = nullptr;
    *end = dir_open(&e, path.c_str(), options);
    if (*end != err::success) return entries;
    for (;;) {
        const char16_t* full = nullptr;
        u32 name_start = 0;
        const FileInfo* info = nullptr;
        *end = dir_next(e, &full, &name_start, &info);
        if (*end != err::success) break;
        const std::u16string name = full + name_start;
        EXPECT_EQ(entries.count(name), 0u);
        entries[name] = {full, name_start, info ? *info : FileInfo{}, info != nullptr};
    }
    EXPECT_EQ(dir_next(e, nullptr, nullptr, nullptr), *end);  // the end stays the end
    dir_close(e);
    return entries;
}

std::u16string full_of(const std::u16string& path) {
    TestAlloc allocator;
    return full_path(allocator, nullptr, path.c_str());
}

TEST(DirList, Entries) {
    TestFolder folder;
    folder.make_file("a.txt", "12345");
    folder.make_file("empty", "");
    folder.make_directories("sub/inner");
    err_t end = 0;
    const auto entries = list(folder.wide(), 0, &end);
    EXPECT_EQ(end, err::no_more_entries);
    ASSERT_EQ(entries.size(), 3u);  // never "." or ".."
    // The prefix includes the separator, so its length is also the index at which each name
    // starts.
    const std::u16string prefix = full_of(folder.wide()) + u"\\";
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry.full, prefix + name);
        EXPECT_EQ(entry.name_start, prefix.size());
        EXPECT_TRUE(entry.described);
        EXPECT_FALSE(entry.info.link);
    }
    EXPECT_FALSE(entries.at(u"a.txt").info.directory);
    EXPECT_EQ(entries.at(u"a.txt").info.size, 5u);
    EXPECT_NE(entries.at(u"a.txt").info.last_write_time, 0u);
    EXPECT_EQ(entries.at(u"empty").info.size, 0u);
    EXPECT_TRUE(entries.at(u"sub").info.directory);
    EXPECT_EQ(entries.at(u"sub").info.size, 0u);

    // The directory part has one separator however the path was written.
    const auto again = list(folder.wide() + u"//", 0, &end);
    EXPECT_EQ(again.at(u"sub").full, prefix + u"sub");
}

TEST(DirList, ManyBatches) {
    TestFolder folder;
    const std::string stem(80, 'n');
    // The names are 81 to 84 characters long, about 125,000 characters together, so the listing is
    // large.
    for (int i = 0; i < 1500; ++i) folder.make_file(stem + std::to_string(i), "");
    err_t end = 0;
    EXPECT_EQ(list(folder.wide(), 0, &end).size(), 1500u);
    EXPECT_EQ(end, err::no_more_entries);
}

TEST(DirList, EmptyAndMissing) {
    TestFolder folder;
    err_t end = 0;
    EXPECT_TRUE(list(folder.wide(), 0, &end).empty());
    EXPECT_EQ(end, err::no_more_entries);

    folder.make_file("file");
    for (const std::u16string& path :
         {folder.wide("missing"), folder.wide("file"), std::u16string(u"\\\\srv")}) {
        // Starts as a non-null junk pointer, so the null check below proves that the failing
        // dir_open wrote to it.
        dir_enum_t* e = reinterpret_cast<dir_enum_t*>(&folder);
        EXPECT_NE(dir_open(&e, path.c_str(), 0), err::success);
        EXPECT_EQ(e, nullptr);
    }
    // Closing a null enumeration must be harmless.
    dir_close(nullptr);
}

TEST(DirList, StatInfo) {
    TestFolder folder;
    folder.make_file("f", "abc");
    FileInfo info{};
    ASSERT_EQ(stat_info(folder.wide("f").c_str(), &info), err::success);
    EXPECT_FALSE(info.directory);
    EXPECT_FALSE(info.link);
    EXPECT_EQ(info.size, 3u);
    ASSERT_EQ(stat_info_follow(folder.wide().c_str(), &info), err::success);
    EXPECT_TRUE(info.directory);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(stat_info(folder.wide("missing").c_str(), &info), err::file_not_found);
    EXPECT_EQ(stat_info(u"", &info), err::invalid_name);
}

}  // namespace
