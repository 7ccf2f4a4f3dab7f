/*
 * Checks the two steps in which a path is taken apart and cleaned up. path_split finds the length
 * of the root, whether the path is rooted, and where name and extension start; path_normalise
 * takes the two root values and resolves dot components into the caller's buffer. The tests chain
 * both by hand, while path_normalise_dup does it in one call with an allocated result. A refused
 * path leaves the caller's root value alone, and a short buffer still yields the length needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/path.h"
#include "tests/support/test_alloc.h"

namespace {

TEST(PathSplit, Parts) {
    // Starts are indexes into the path, and a missing extension starts at the path's end. In
    // \\srv\share\x.txt the root takes 2 + 3 + 1 + 5 = 11 units, the name starts behind the
    // separator at 12 and the extension at its dot, 13. Root and rooted are independent:
    // C:name.txt has a root of 2 without being rooted, \x is rooted with a root of 0.
    struct {
        const char16_t* path;
        u32 root_length;
        bool rooted;
        u32 name_start;
        u32 extension_start;
    } const cases[] = {
        {u"C:\\dir.x\\setup", 2, true, 9, 14},  // a "." in a directory is no extension
        {u"C:\\a\\.profile", 2, true, 5, 13},   // nor a leading "." of the name
        {u"\\\\srv\\share\\x.txt", 11, true, 12, 13},
        {u"//srv/share", 11, true, 11, 11},
        {u"C:name.txt", 2, false, 2, 6},
        {u"c:\\", 2, true, 3, 3},
        {u"\\x", 0, true, 1, 2},
        {u"rel\\a.b.c", 0, false, 4, 7},
        {u"1:\\x", 0, false, 3, 4},  // only a letter makes a drive
        {u"a.", 0, false, 0, 1},
    };
    for (const auto& c : cases) {
        // No row expects 99, and rooted starts as the opposite of what is expected, so an output
        // that is not written fails its check.
        u32 root = 99, name = 99, extension = 99;
        bool rooted = !c.rooted;
        ASSERT_EQ(path_split(c.path, &root, &rooted, &name, &extension), err::success);
        const std::u16string path(c.path);
        EXPECT_EQ(root, c.root_length) << std::string(path.begin(), path.end());
        EXPECT_EQ(rooted, c.rooted) << std::string(path.begin(), path.end());
        EXPECT_EQ(name, c.name_start) << std::string(path.begin(), path.end());
        EXPECT_EQ(extension, c.extension_start) << std::string(path.begin(), path.end());
    }
    // Each output is optional, even all four at once.
    EXPECT_EQ(path_split(u"C:\\x", nullptr, nullptr, nullptr, nullptr), err::success);
}

TEST(PathSplit, RefusesEmptyPathsAndMalformedUncRoots) {
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u"", u"\\\\", u"\\\\srv",
                                 u"\\\\srv\\", u"\\\\\\share", u"//srv//share"}) {
        u32 root = 7;
        EXPECT_EQ(path_split(path, &root, nullptr, nullptr, nullptr), err::invalid_name);
        EXPECT_EQ(root, 7u);
    }
}

// Takes paths that path_split accepts, as its status is not looked at. The length returned by
// path_normalise leaves out the terminating null, so 63 units are the most that fit.
std::u16string normalised(const char16_t* path) {
    u32 root = 0;
    bool rooted = false;
    path_split(path, &root, &rooted, nullptr, nullptr);
    char16_t buffer[64];
    const u32 needed = path_normalise(path, root, rooted, buffer, 64);
    EXPECT_LT(needed, 64u);
    EXPECT_EQ(std::u16string(buffer).size(), needed);
    return buffer;
}

TEST(PathNormalise, Components) {
    // A component of n dots climbs n - 1 levels: in a\....\b the four dots climb three, one of
    // which removes a, leaving ..\..\b. Levels left over are kept only in a path with neither root
    // nor leading separator; C:a\..\..\b drops them and gives C:b.
    struct {
        const char16_t* path;
        const char16_t* result;
    } const cases[] = {
        {u"a/./b//..\\c\\", u"a\\c\\"},
        {u"..\\..\\x", u"..\\..\\x"},
        {u"C:\\..\\x", u"C:\\x"},
        {u"x\\...", u"..\\"},  // three dots remove x and leave one level over
        {u".", u"."},
        {u"a\\..", u"."},
        {u"a\\..\\", u".\\"},
        {u"//srv/share/a/../..", u"\\\\srv\\share\\"},
        {u"\\a\\..\\..\\b", u"\\b"},  // above a leading separator there is nothing
        {u"C:a\\..\\..\\b", u"C:b"},
        {u"C:/x//y/", u"C:\\x\\y\\"},
        {u"\\\\?\\C:\\x", u"\\\\?\\C:\\x"},
        {u"a\\....\\b", u"..\\..\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.path), c.result);
}

// Whatever the capacity, the needed length is the same and never more than fits is stored.
TEST(PathNormalise, MeasuresWhatDoesNotFit) {
    for (const char16_t* path : {u"abcdefgh\\..\\x", u"C:\\long\\name\\..\\other\\", u"x\\...."}) {
        const std::u16string whole = normalised(path);
        u32 root = 0;
        bool rooted = false;
        path_split(path, &root, &rooted, nullptr, nullptr);
        // Goes one past the text's length, the first capacity with room for the terminating null.
        // abcdefgh\..\x comes down to x, so capacities 0, 1 and 2 are tried and just 2 yields the
        // whole string.
        for (u32 capacity = 0; capacity <= whole.size() + 1; ++capacity) {
            char16_t buffer[40];
            std::fill(std::begin(buffer), std::end(buffer), u'#');
            EXPECT_EQ(path_normalise(path, root, rooted, buffer, capacity), whole.size());
            for (u32 i = capacity; i < 40; ++i) ASSERT_EQ(buffer[i], u'#');
            if (capacity > whole.size()) {
                EXPECT_EQ(std::u16string(buffer), whole);
            }
        }
    }
    // Nothing is stored at capacity 0, so a null buffer will do for measuring.
    EXPECT_EQ(path_normalise(u"a\\b", 0, false, nullptr, 0), 3u);
}

TEST(PathNormalise, LongResultsAreAllocated) {
    std::u16string path = u"C:";
    for (int i = 0; i < 40; ++i) path += u"\\dir";
    path += u"\\.\\x\\..";
    TestAlloc allocator;
    const char16_t* result = path_normalise_dup(allocator, path.c_str());
    ASSERT_NE(result, nullptr);
    // The tail \.\x\.. is 7 units long and cancels itself out, which leaves 2 + 40 * 4 = 162
    // units.
    EXPECT_EQ(std::u16string(result), path.substr(0, path.size() - 7));
    TestAlloc failing(0);
    EXPECT_EQ(path_normalise_dup(failing, path.c_str()), nullptr);
    // Null also stands for a refused path, here with an allocator that works.
    EXPECT_EQ(path_normalise_dup(allocator, u"\\\\srv"), nullptr);
}

}  // namespace
