#include <gtest/gtest.h>

#include "isofs/dir_names.h"

namespace {

TEST(DirNames, OrderByFoldedCodePoints) {
    struct Case {
        const char* key;
        u32 key_length;
        const char* name;
        int sign;
    };
    const Case cases[] = {
        {"abc", 3, "ABC", 0},
        {"ab", 2, "abc", -1},          // a prefix sorts first
        {"abcd", 3, "abc", 0},         // the key is counted
        {"\xCF\x82", 2, "\xCE\xA3", 0},  // final sigma folds to sigma
        {"\xFF", 1, "\xF4\x8F\xBF\xBF", 1},  // malformed input sorts after every code point
        {"b", 1, "A", 1},
    };
    for (const Case& c : cases) {
        const int got = dir_name_compare(c.key, c.key_length, c.name);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.key << " vs " << c.name;
    }
}

}  // namespace
