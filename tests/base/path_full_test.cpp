/*
 * Checks how a path is completed to a full one and how a path becomes a native name, by tables of
 * input and expected text. full_path resolves against a base, or against the current directory if
 * the base is absent or relative, and answers null for a refused path or a failed allocation.
 * nt_path returns a status instead and hands the name out through a pointer. Allocators that fail
 * on a chosen call cover the paths through lack of memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/process_facts.h"
#include "tests/support/test_alloc.h"

namespace {

// Keeps just the low byte of each unit, enough for the ASCII paths printed here, and gives an
// empty string for null, because some cases have no base.
std::string narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += char(*text);
    return out;
}

TEST(FullPath, CompletesAgainstTheBase) {
    struct {
        const char16_t* base;
        const char16_t* path;
        const char16_t* full;  // null: refused
    } const cases[] = {
        {nullptr, u"C:\\a\\..\\b", u"C:\\b"},
        {u"D:\\w", u"sub\\f", u"D:\\w\\sub\\f"},
        {u"D:\\w", u"\\x", u"D:\\x"},
        {u"D:\\w", u"\\", u"D:\\"},
        {u"D:\\w", u"d:y", u"D:\\w\\y"},  // the base's own drive, under case folding
        {u"D:\\w", u"Q:y", u"Q:\\y"},     // another drive: its root without a current directory
        {u"D:\\w", u"", u"D:\\w"},
        {u"D:\\w\\", u".", u"D:\\w"},
        {u"D:\\w", u"a/./b//..\\c\\", u"D:\\w\\a\\c\\"},
        {u"\\\\srv\\share\\d", u"..\\..\\x", u"\\\\srv\\share\\x"},
        {u"\\\\srv\\share\\d", u"\\x", u"\\\\srv\\share\\x"},
        {u"D:\\w", u"//srv/share/x/../y", u"\\\\srv\\share\\y"},
        {nullptr, u"\\\\?\\C:\\x", u"\\\\?\\C:\\x"},
        {u"\\w", u"x", u"\\w\\x"},  // rooted without a root: the POSIX port's form
        {u"D:\\w", u"\\\\srv", nullptr},
        {u"D:\\w", u"\\\\\\share\\x", nullptr},
    };
    for (const auto& c : cases) {
        TestAlloc allocator;
        const char16_t* full = full_path(allocator, c.base, c.path);
        if (c.full == nullptr) {
            EXPECT_EQ(full, nullptr) << narrow(c.path);
        } else {
            ASSERT_NE(full, nullptr) << narrow(c.path);
            EXPECT_EQ(std::u16string(full), c.full) << narrow(c.base) << " + " << narrow(c.path);
        }
    }
}

// Without a rooted base the current directory is the anchor, joined with a relative base.
TEST(FullPath, CompletesAgainstTheCurrentDirectory) {
    TestAlloc allocator;
    const char16_t* current = current_directory();
    const char16_t* plain = full_path(allocator, nullptr, u"sub\\f");
    const char16_t* based = full_path(allocator, u"d", u"x");
    // A base of "." adds no component, so the result must equal x completed against the current
    // directory, whereas base d stays in the path.
    const char16_t* dot = full_path(allocator, u".", u"x");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(based, nullptr);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(std::u16string(plain), std::u16string(full_path(allocator, current, u"sub\\f")));
    EXPECT_EQ(std::u16string(based), std::u16string(full_path(allocator, current, u"d\\x")));
    EXPECT_EQ(std::u16string(dot), std::u16string(full_path(allocator, current, u"x")));
}

TEST(FullPath, FailsWithTheAllocator) {
    // Lets 0, 1 and then 2 allocations succeed before one fails; full_path must give up wherever
    // that happens.
    for (u32 fail_after = 0; fail_after < 3; ++fail_after) {
        TestAlloc failing(fail_after);
        EXPECT_EQ(full_path(failing, u"D:\\w", u"sub\\f"), nullptr);
    }
}

TEST(NtPath, Forms) {
    struct {
        const char16_t* path;
        const char16_t* name;
    } const cases[] = {
        {u"C:\\x", u"\\??\\C:\\x"},
        {u"c:/a/../b", u"\\??\\c:\\b"},
        {u"C:\\", u"\\??\\C:\\"},
        {u"\\\\?\\C:\\x", u"\\??\\C:\\x"},
        {u"\\\\.\\pipe\\name", u"\\??\\pipe\\name"},
        {u"\\\\=\\Device\\Null", u"\\Device\\Null"},
        {u"\\\\srv\\share\\x", u"\\??\\UNC\\srv\\share\\x"},
    };
    for (const auto& c : cases) {
        TestAlloc allocator;
        char16_t* name = nullptr;
        ASSERT_EQ(nt_path(allocator, c.path, &name), err::success) << narrow(c.path);
        EXPECT_EQ(std::u16string(name), c.name);
    }
}

TEST(NtPath, Refusals) {
    TestAlloc allocator;
    // A non-null start value that is never read through: the null found after the first refusal
    // must have been stored by nt_path.
    char16_t* name = reinterpret_cast<char16_t*>(&allocator);
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u"", u"\\\\srv"}) {
        EXPECT_EQ(nt_path(allocator, path, &name), err::invalid_name);
        EXPECT_EQ(name, nullptr);
    }
    // "\??\" and "C:\" take 7 of the 32767 units a native name may have.
    std::u16string longest = u"C:\\" + std::u16string(32760, u'a');
    // 4 units of prefix, 3 of drive root and 32760 letters make exactly 32767; the letter added
    // next is one too many.
    EXPECT_EQ(nt_path(allocator, longest.c_str(), &name), err::success);
    longest += u'a';
    EXPECT_EQ(nt_path(allocator, longest.c_str(), &name), err::invalid_name);
}

TEST(NtPath, OutOfMemory) {
    TestAlloc counting;
    char16_t* name = nullptr;
    ASSERT_EQ(nt_path(counting, u"C:\\x", &name), err::success);
    // The successful run has counted the allocations, so this allocator fails on the last one,
    // when the earlier ones have already been made.
    TestAlloc failing_last(counting.calls - 1);
    // name still points to the successful result here, so the null below has to come from the
    // failing call.
    EXPECT_EQ(nt_path(failing_last, u"C:\\x", &name), err::out_of_memory);
    EXPECT_EQ(name, nullptr);
}

}  // namespace
