/*
 * Checks the command line's text helpers against fixed expected strings: sizes, shares, error
 * names, counted nouns, and UTF-8 to UTF-16 conversion in both directions.
 */
#include "tools/ciso/cli.h"

#include <gtest/gtest.h>

#include "base/error_text.h"

namespace {

TEST(CisoText, SizesAndShares) {
    // The unit is chosen before rounding: 1048575 is still below 1 MiB, so it prints as 1024.0
    // KiB, and 1535 / 1024 = 1.499 rounds to 1.5.
    const struct {
        u64 bytes;
        const char* text;
    } sizes[] = {
        {0, "0 bytes"},       {1023, "1023 bytes"}, {1024, "1.0 KiB"},
        {1535, "1.5 KiB"},    {1536, "1.5 KiB"},    {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"}, {4362240, "4.2 MiB"}, {~u64(0), "16.0 EiB"},
    };
    for (const auto& c : sizes) EXPECT_EQ(human_size(c.bytes), c.text) << c.bytes;

    // A whole of zero gives 0.0% whatever the part, and a part above the whole passes 100%.
    const struct {
        u64 part, whole;
        const char* text;
    } shares[] = {
        {1, 3, "33.3%"},
        {1003, 1000, "100.3%"},
        {0, 0, "0.0%"},
        {5, 0, "0.0%"},
        {u64(1) << 62, u64(1) << 63, "50.0%"},  // no overflow of part * 1000
    };
    for (const auto& c : shares) EXPECT_EQ(percent_text(c.part, c.whole), c.text) << c.text;
}

TEST(CisoText, ErrorTextsAndConversions) {
    EXPECT_STREQ(error_text(err::access_denied), "access denied");
    EXPECT_STREQ(error_text(err::operation_aborted), "interrupted");
    // A code without a text of its own falls back to a plain "error".
    EXPECT_STREQ(error_text(4242), "error");
    EXPECT_EQ(utf8(u"na\u00efve \U0001F600"), "na\xC3\xAFve \xF0\x9F\x98\x80");
    EXPECT_EQ(utf16("na\xC3\xAFve \xF0\x9F\x98\x80"), u"na\u00efve \U0001F600");
    EXPECT_EQ(utf8(u""), "");
    EXPECT_EQ(count_text(1, "part", "parts"), "1 part");
    EXPECT_EQ(count_text(0, "part", "parts"), "0 parts");
}

}  // namespace
