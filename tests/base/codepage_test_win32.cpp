// The system's current ANSI code page: Windows-1252 under a default Wine prefix; the DBCS cases
// run where the code page has lead bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/codepage.h"

namespace {

constexpr UINT western = 1252;

// The first lead byte of the ANSI code page, or 0 when it has none.
u8 first_lead_byte() {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info)) return 0;
    return info.LeadByte[0];
}

TEST(CodePageWin32, Western) {
    if (GetACP() != western) GTEST_SKIP() << "ANSI code page " << GetACP();
    char utf8[20];
    char16_t wide[20];
    EXPECT_EQ(ansi_to_utf8(utf8, 20, "caf\xE9 \x80", all_units), 9u);
    EXPECT_STREQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(ansi_to_wide(wide, 20, "caf\xE9 \x80", all_units), 6u);
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9 \u20AC");

    // 1252 has no lead bytes: a counted text ends with a whole character.
    EXPECT_EQ(ansi_to_utf8(utf8, 20, "a\351b", 2), 3u);
    EXPECT_STREQ(utf8, "a\xC3\xA9");

    char back[20];
    EXPECT_EQ(wide_to_ansi(back, 20, u"\u00E9\u20AC", all_units), 2u);
    EXPECT_STREQ(back, "\xE9\x80");
    // U+0100 has a best fit ('A') but no form of its own; U+4E2D has neither.
    EXPECT_EQ(wide_to_ansi(back, 20, u"x\u0100y\u4E2Dz", all_units), 5u);
    EXPECT_STREQ(back, "x\x7Fy\x7Fz");
}

TEST(CodePageWin32, WesternACharacterThatDoesNotFitStopsAllLaterWriting) {
    if (GetACP() != western) GTEST_SKIP() << "ANSI code page " << GetACP();
    char utf8[8] = "#######";
    EXPECT_EQ(ansi_to_utf8(utf8, 3, "a\351b", all_units),
              4u);  // b would fit alone
    EXPECT_STREQ(utf8, "a");
}

TEST(CodePageWin32, DbcsLeadByte) {
    const u8 lead = first_lead_byte();
    if (lead == 0) GTEST_SKIP() << "ANSI code page " << GetACP() << " has no lead bytes";
    const char text[] = {'a', char(lead), 'A', 'b', 0};

    // Cut off by the length: U+FFFF, and the walk ends.
    char utf8[20];
    EXPECT_EQ(ansi_to_utf8(utf8, 20, text, 2), 4u);
    EXPECT_STREQ(utf8, "a\xEF\xBF\xBF");
    char16_t wide[20];
    EXPECT_EQ(ansi_to_wide(wide, 20, text, 2), 2u);
    EXPECT_EQ(std::u16string(wide), u"a\xFFFF");

    // A lead byte right before the terminator is cut off there; the walk never passes the NUL.
    const char before_nul[] = {'a', char(lead), 0, 'z', 0};
    EXPECT_EQ(ansi_to_wide(wide, 20, before_nul, all_units), 2u);
    EXPECT_EQ(std::u16string(wide), u"a\xFFFF");

    // Whole: the lead byte and its trail byte are one character.
    EXPECT_EQ(ansi_to_wide(wide, 20, text, all_units), 3u);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[2], u'b');

    // Back to the two bytes; a two-byte character that does not fit stops all later writing.
    const char16_t round[] = {u'a', wide[1], u'b', 0};
    char back[20];
    EXPECT_EQ(wide_to_ansi(back, 20, round, all_units), 4u);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(wide_to_ansi(back, 3, round, all_units), 4u);
    EXPECT_STREQ(back, "a");
}

}  // namespace
