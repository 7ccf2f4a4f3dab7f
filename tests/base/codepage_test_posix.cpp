// The POSIX port's ANSI code page is UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"

namespace {

// The length counts bytes of the input, while the two expected texts also fix the returned counts:
// bytes for UTF-8, 16-bit units for wide.
struct AnsiCase {
    const char* what;
    std::string in;
    u32 length;
    std::string utf8;
    std::u16string wide;
};

TEST(CodePagePosix, AnsiIsUtf8OneWholeSequenceAtATime) {
    const std::string ffff = "\xEF\xBF\xBF";
    const AnsiCase cases[] = {
        {"two-byte sequence", "caf\xC3\xA9", all_units, "caf\xC3\xA9", u"caf\u00E9"},
        {"supplementary code point", "\xF0\x9F\x98\x80", all_units, "\xF0\x9F\x98\x80",
         u"\xD83D\xDE00"},
        {"counted text ending in a lead byte", "a\xC3\xA9", 2, "a" + ffff, u"a\xFFFF"},
        {"lead byte announcing more than the length holds", "\xE2\x82\xAC", 2, ffff, u"\xFFFF"},
        {"sequence cut by the terminator", "\xE2\x82", all_units, ffff, u"\xFFFF"},
        {"stray continuation byte counts one byte",
         "\x80"
         "a",
         all_units, ffff + "a",
         u"\xFFFF"
         "a"},
        {"lead byte without continuation",
         "\xC3"
         "ab",
         all_units, ffff + "ab",
         u"\xFFFF"
         "ab"},
        {"overlong form", "\xC0\x80", all_units, ffff + ffff, u"\xFFFF\xFFFF"},
        {"encoded surrogate", "\xED\xA0\x80", all_units, ffff + ffff + ffff, u"\xFFFF\xFFFF\xFFFF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", all_units, ffff + ffff + ffff + ffff,
         u"\xFFFF\xFFFF\xFFFF\xFFFF"},
    };
    for (const AnsiCase& c : cases) {
        char utf8[20];
        char16_t wide[20];
        EXPECT_EQ(ansi_to_utf8(utf8, 20, c.in.c_str(), c.length), c.utf8.size()) << c.what;
        EXPECT_EQ(utf8, c.utf8) << c.what;
        EXPECT_EQ(ansi_to_wide(wide, 20, c.in.c_str(), c.length), c.wide.size()) << c.what;
        EXPECT_EQ(std::u16string(wide), c.wide) << c.what;
    }
}

TEST(CodePagePosix, ACharacterThatDoesNotFitStopsAllLaterWriting) {
    char utf8[8] = "#######";
    EXPECT_EQ(ansi_to_utf8(utf8, 3, "a\303\251b", all_units),
              4u);  // b would fit alone
    EXPECT_STREQ(utf8, "a");
    char16_t wide[8] = u"#######";
    EXPECT_EQ(ansi_to_wide(wide, 2, "\360\237\230\200b", all_units), 3u);
    EXPECT_EQ(std::u16string(wide), u"");
    char back[8] = "#######";
    EXPECT_EQ(wide_to_ansi(back, 3, u"a\u00E9b", all_units), 4u);
    EXPECT_STREQ(back, "a");
}

TEST(CodePagePosix, WideToAnsiWritesUtf8UpToUFFFF) {
    char out[20];
    // The three characters take 2, 3 and 3 bytes, 8 in all.
    EXPECT_EQ(wide_to_ansi(out, 20, u"\u00E9\u20AC\uFFFD", all_units), 8u);
    EXPECT_STREQ(out, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD");
    // The pair becomes a single 7F and the y behind it is still converted, so the count is 3.
    EXPECT_EQ(wide_to_ansi(out, 20, u"x\xD83D\xDE00y", all_units), 3u);
    EXPECT_STREQ(out, "x\x7Fy");
}

}  // namespace
