// What holds on every ANSI code page: ASCII, the terminator and fit rules, counting, surrogates.
// The code-page-specific cases are in codepage_test_win32.cpp and codepage_test_posix.cpp.
#include "base/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_alloc.h"

namespace {

// The fill differs from all expected output, so a unit that was not written can be told from one
// that was.
constexpr char narrow_fill = '#';
constexpr char16_t wide_fill = u'#';

// The result is the length of the full conversion without the terminator, whatever was written: 3
// for abc even when no letter fits.
TEST(CodePage, OutputSizeOneWritesOnlyTheTerminatorAndCountsEverything) {
    char narrow[4] = {narrow_fill, narrow_fill, narrow_fill, narrow_fill};
    EXPECT_EQ(ansi_to_utf8(narrow, 1, "abc", all_units), 3u);
    // Comparing two units by count looks past the terminator: the first must be zero and the
    // second still the fill.
    EXPECT_EQ(std::string(narrow, 2), std::string("\0#", 2));

    char16_t wide[4] = {wide_fill, wide_fill, wide_fill, wide_fill};
    EXPECT_EQ(ansi_to_wide(wide, 1, "abc", all_units), 3u);
    EXPECT_EQ(std::u16string(wide, 2), std::u16string(u"\0#", 2));

    char back[4] = {narrow_fill, narrow_fill, narrow_fill, narrow_fill};
    EXPECT_EQ(wide_to_ansi(back, 1, u"abc", all_units), 3u);
    EXPECT_EQ(std::string(back, 2), std::string("\0#", 2));
}

// With size zero there is no room even for the terminator, so the fill must survive in the first
// unit.
TEST(CodePage, OutputSizeZeroOrNoOutputOnlyCounts) {
    char narrow[2] = {narrow_fill, narrow_fill};
    char16_t wide[2] = {wide_fill, wide_fill};
    EXPECT_EQ(ansi_to_utf8(narrow, 0, "abc", all_units), 3u);
    EXPECT_EQ(ansi_to_wide(wide, 0, "abc", all_units), 3u);
    EXPECT_EQ(wide_to_ansi(narrow, 0, u"abc", all_units), 3u);
    EXPECT_EQ(narrow[0], narrow_fill);
    EXPECT_EQ(wide[0], wide_fill);
    // Without an output the size does not matter: neither 10 nor the largest value may lead to a
    // write.
    EXPECT_EQ(ansi_to_utf8(nullptr, 10, "abc", all_units), 3u);
    EXPECT_EQ(wide_to_ansi(nullptr, all_units, u"abc", all_units), 3u);
}

TEST(CodePage, TheOutputKeepsTheLongestPrefixThatFitsWithItsTerminator) {
    struct Case {
        u32 size;
        const char* expected;
    };
    // The terminator takes one unit of the size: size 3 keeps ab, size 4 is the exact fit and 50
    // leaves room to spare. The count stays 3 throughout.
    for (const Case& c : {Case{2, "a"}, Case{3, "ab"}, Case{4, "abc"}, Case{50, "abc"}}) {
        char narrow[50];
        char16_t wide[50];
        char back[50];
        EXPECT_EQ(ansi_to_utf8(narrow, c.size, "abc", all_units), 3u);
        EXPECT_EQ(ansi_to_wide(wide, c.size, "abc", all_units), 3u);
        EXPECT_EQ(wide_to_ansi(back, c.size, u"abc", all_units), 3u);
        EXPECT_STREQ(narrow, c.expected) << c.size;
        // The text is ASCII, so widening it unit by unit gives the expected UTF-16.
        const std::string expected = c.expected;
        EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
        EXPECT_STREQ(back, c.expected) << c.size;
    }
}

TEST(CodePage, CountedInputStopsAtItsLengthOrAtANul) {
    char narrow[10];
    char16_t wide[10];
    char back[10];
    EXPECT_EQ(ansi_to_utf8(narrow, 10, "abcdef", 3), 3u);
    EXPECT_STREQ(narrow, "abc");
    // The length of 5 covers the whole literal, but the zero at index 2 ends the input, so the
    // count is 2.
    EXPECT_EQ(ansi_to_wide(wide, 10, "ab\0cd", 5), 2u);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(wide_to_ansi(back, 10, u"abcdef", 3), 3u);
    EXPECT_STREQ(back, "abc");
    EXPECT_EQ(wide_to_ansi(back, 10, u"ab\0cd", 5), 2u);
    EXPECT_STREQ(back, "ab");
    // The buffer still holds abc from the first conversion, so the empty result shows that the
    // terminator is written even for empty input.
    EXPECT_EQ(ansi_to_utf8(narrow, 10, "abc", 0), 0u);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(ansi_to_utf8(narrow, 10, nullptr, all_units), 0u);
    EXPECT_STREQ(narrow, "");
    // A null input behaves like an empty one; here the terminator must replace the ab left by the
    // call before.
    EXPECT_EQ(wide_to_ansi(back, 10, nullptr, all_units), 0u);
    EXPECT_STREQ(back, "");
}

// Unpaired surrogates, and code points above U+FFFF, have no ANSI form.
TEST(CodePage, SurrogatesAndSupplementaryCodePointsBecome7F) {
    struct Case {
        const char16_t* in;
        u32 length;
        const char* expected;
    };
    const Case cases[] = {
        {u"a\xD800"
         "b",
         all_units,
         "a\x7F"
         "b"},                                     // lone high surrogate
        {u"\xDC00", all_units, "\x7F"},            // lone low surrogate
        {u"\xDE00\xD83D", all_units, "\x7F\x7F"},  // a pair in the wrong order
        {u"\xD83D\xDE00", all_units, "\x7F"},      // U+1F600: one code point, one byte
        {u"\xD83D\xDE00", 1, "\x7F"},              // the length cuts the pair
    };
    for (const Case& c : cases) {
        char out[10];
        EXPECT_EQ(wide_to_ansi(out, 10, c.in, c.length), std::string(c.expected).size());
        EXPECT_STREQ(out, c.expected);
    }
}

// Fails every allocation from the n-th on.
TEST(CodePage, DupConvertsShortAndLongTexts) {
    // The lengths run from the empty text to 250 units, with both sides of 100 among them. The
    // repeating alphabet makes a lost or shifted unit show up in the comparison.
    for (size_t length : {size_t(0), size_t(1), size_t(99), size_t(100), size_t(250)}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
        TestAlloc allocator(1);
        const char16_t* copy = ansi_to_wide_dup(allocator, text.c_str());
        ASSERT_NE(copy, nullptr) << length;
        EXPECT_EQ(std::u16string(copy), std::u16string(text.begin(), text.end())) << length;
    }
    TestAlloc allocator(1);
    // A null text gives an allocated empty string, so it can be told from a failed allocation,
    // which returns null.
    const char16_t* empty = ansi_to_wide_dup(allocator, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
}

TEST(CodePage, DupWithoutMemoryGivesNull) {
    TestAlloc allocator(0);
    EXPECT_EQ(ansi_to_wide_dup(allocator, "abc"), nullptr);
}

}  // namespace
