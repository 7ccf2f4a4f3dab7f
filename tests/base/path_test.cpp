#include "base/path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_alloc.h"

namespace {

TEST(PathJoin, DropsOneSeparatorOnEachSide) {
    // Null counts as empty on either side. a/ and //b lose one separator each and become a and /b,
    // hence a\/b.
    struct {
        const char16_t* directory;
        const char16_t* name;
        const char16_t* joined;
    } const cases[] = {
        {u"C:\\tmp\\", u"\\a.exe", u"C:\\tmp\\a.exe"},
        {u"C:\\tmp", u"", u"C:\\tmp\\"},
        {u"C:\\tmp", nullptr, u"C:\\tmp\\"},
        {u"", u"x", u"\\x"},
        {nullptr, u"/x", u"\\x"},
        {u"a/", u"//b", u"a\\/b"},  // only one separator goes
    };
    for (const auto& c : cases) {
        TestAlloc allocator;
        const char16_t* joined = path_join(allocator, c.directory, c.name);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(std::u16string(joined), c.joined);
    }
    TestAlloc failing(0);
    EXPECT_EQ(path_join(failing, u"a", u"b"), nullptr);
}

}  // namespace
