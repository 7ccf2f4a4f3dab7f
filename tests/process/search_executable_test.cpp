/*
 * Checks which file search_executable picks from the first directory, the semicolon-separated
 * list, the current directory and PATH, and how the flags bring the last two in. The helper found
 * makes one search and returns text, so that a search without a result can be compared like any
 * other. The fixture gives each test the same three folders; the tests for the flags also put
 * files into the current directory or borrow a file that PATH already offers.
 */
#include "process/search_executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "base/path.h"
#include "base/process_facts.h"
#include "base/str.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_alloc.h"

namespace {

namespace fs = std::filesystem;

// An empty first or list goes in as a null pointer, not as empty text; name is passed as it is.
// The result is copied into a string before allocator is destroyed.
std::u16string found(u32 flags, const std::u16string& first, const std::u16string& list,
                     const std::u16string& name) {
    TestAlloc allocator;
    const char16_t* path =
        search_executable(allocator, flags, first.empty() ? nullptr : first.c_str(),
                          list.empty() ? nullptr : list.c_str(), name.c_str());
    return path != nullptr ? std::u16string(path) : u"<none>";
}

// A path of the code under test for the standard library (the POSIX port writes "\tmp\x").
fs::path library_path(std::u16string path) {
    // The change is made on the by-value parameter, so the caller keeps its backslashes for
    // comparing with search results.
    for (char16_t& unit : path)
        if (unit == u'\\') unit = u'/';
    return path;
}

// The returned string is built while pool is still alive, so it does not depend on the pool's
// memory.
std::u16string full(const std::u16string& directory, const std::u16string& name) {
    kv_mp_c pool;
    return full_path(pool, directory.c_str(), name.c_str());
}

// Folders a (where tool.exe is a directory), b and c (where it is a file).
class SearchExecutable : public ::testing::Test {
protected:
    // All three folders have an entry with the same name, so the directory part of a result tells
    // which one was chosen.
    void SetUp() override {
        folder.make_directories("a/tool.exe");
        folder.make_directories("b");
        folder.make_directories("c");
        folder.make_file("b/tool.exe");
        folder.make_file("c/tool.exe");
        a = folder.wide("a");
        b = folder.wide("b");
        c = folder.wide("c");
    }

    TestFolder folder;
    std::u16string a, b, c;
};

TEST_F(SearchExecutable, RefusesDirectoriesAndGoesOnThroughTheList) {
    const std::u16string b_tool = full(b, u"tool.exe"), c_tool = full(c, u"tool.exe");
    // The entry in a is a directory, so the search moves on to the list, where b comes before c.
    EXPECT_EQ(found(0, a, b + u";" + c, u"tool.exe"), b_tool);
    EXPECT_EQ(found(0, b, c, u"tool.exe"), b_tool);  // the first directory comes first
    // Empty elements are passed over at the start, in the middle and at the end. The order of the
    // list decides: c stands before b here and wins.
    EXPECT_EQ(found(0, a, u";;" + a + u";;" + c + u";" + b + u";", u"tool.exe"), c_tool);
    EXPECT_EQ(found(0, u"", a, u"tool.exe"), u"<none>");
    EXPECT_EQ(found(0, a, b, u"missing.exe"), u"<none>");
    EXPECT_EQ(found(0, u"", u";;;", u"tool.exe"), u"<none>");
    // A full name stands for itself, whatever the first directory is.
    EXPECT_EQ(found(0, a, u"", c_tool), c_tool);
}

TEST_F(SearchExecutable, NullWhenTheAllocatorFails) {
    TestAlloc failing(0);
    // The file does exist in b, so a null result comes from the allocator and not from a search
    // without a hit.
    EXPECT_EQ(search_executable(failing, 0, b.c_str(), nullptr, u"tool.exe"), nullptr);
}

// Flags 1 and 2 look in the current directory: a fresh file and folder are made there.
TEST_F(SearchExecutable, CurrentDirectoryByFlags) {
    const fs::path current = library_path(current_directory());
    // The random number keeps the names apart from files that are already in the current
    // directory.
    const std::string unique = "kv-search-" + std::to_string(std::random_device()());
    const std::u16string file = fs::path(unique + ".exe").u16string();
    // This name contains a separator and the other does not, which is the difference between the
    // two flags below.
    const std::u16string nested = fs::path(unique).u16string() + u"\\tool.exe";
    std::error_code error;
    ASSERT_TRUE(fs::create_directory(current / unique, error)) << current;
    std::ofstream(current / (unique + ".exe")) << "x";
    std::ofstream(current / unique / "tool.exe") << "x";
    // The same name now exists in the first directory and in the current one, so that their order
    // can be tested.
    folder.make_file(unique + ".exe");

    const std::u16string here = current_directory();
    EXPECT_EQ(found(search_flag::current_directory, u"", u"", file), full(here, file));
    EXPECT_EQ(found(search_flag::current_directory_for_paths, u"", u"", file), u"<none>");
    EXPECT_EQ(found(search_flag::current_directory_for_paths, u"", u"", nested),
              full(here, nested));
    EXPECT_EQ(found(0, u"", u"", nested), u"<none>");
    EXPECT_EQ(found(search_flag::current_directory, folder.wide(), u"", file),
              full(folder.wide(), file));
    // The current directory has tool.exe only inside the new subfolder, so the search goes on to
    // the list.
    EXPECT_EQ(found(search_flag::current_directory, u"", b, u"tool.exe"), full(b, u"tool.exe"));

    // Failed expectations do not end the test, so the cleanup is still reached; the error argument
    // keeps it from throwing.
    fs::remove_all(current / unique, error);
    fs::remove(current / (unique + ".exe"), error);
}

// The first folder of PATH (elements split at ";") that holds a file, and that file's name.
bool file_on_path(std::u16string* directory, std::u16string* name) {
    const std::u16string path = str::or_empty(str::env_find(process_environment(), u"PATH"));
    // For "x;y" the elements start at 0 and 2. The last find gives npos, which min cuts to the
    // size 3, and at becomes 4, which ends the loop.
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find(u';', at), path.size());
        const std::u16string element = path.substr(at, end - at);
        at = end + 1;
        std::error_code error;
        if (element.empty() || !fs::is_directory(element, error)) continue;
        for (auto it = fs::directory_iterator(element, error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            *directory = element;
            *name = it->path().filename().u16string();
            return true;
        }
    }
    return false;
}

TEST_F(SearchExecutable, PathVariableOnlyWithoutAList) {
    std::u16string directory, name;
    if (!file_on_path(&directory, &name))
        GTEST_SKIP() << "no \";\"-separated PATH folder holds a file";
    // No earlier folder that could be read holds a regular file, or file_on_path would have
    // stopped there, so this folder is the expected one.
    EXPECT_EQ(found(search_flag::path_variable, u"", u"", name), full(directory, name));
    EXPECT_EQ(found(0, u"", u"", name), u"<none>");
    // A list takes the place of PATH even when the file is not in it.
    EXPECT_EQ(found(search_flag::path_variable, u"", b, name), u"<none>");
}

}  // namespace
