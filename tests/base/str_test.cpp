/*
 * Tests the text functions on UTF-8 and UTF-16, mostly through tables of inputs and expected
 * results. Limits count units, and all_units leaves the end to the terminator. Output buffers are
 * often filled with '#' first and compared whole, so that a write past the allowed end shows up.
 * Functions that allocate run on a real pool where only the text matters, and on TestAlloc where
 * the number and size of requests or a failed allocation is checked.
 */
#include "base/str.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_alloc.h"

namespace {

// A bare nullptr has no unit type, so these typed nulls select the narrow or the wide form of a
// function.
constexpr const char* null_narrow = nullptr;
constexpr const char16_t* null_wide = nullptr;

TEST(Str, NullTextsAreEmptyEverywhere) {
    kv_mp_c pool;
    EXPECT_TRUE(str::is_empty(null_wide));
    EXPECT_EQ(str::len(null_narrow), 0u);
    EXPECT_EQ(str::len_n(null_wide, 5), 0u);
    EXPECT_EQ(str::compare(null_wide, all_units, u"", all_units), 0);
    // A null text sorts as an empty one, below "a", and the next line gives the opposite sign with
    // the sides swapped.
    EXPECT_EQ(str::compare(null_narrow, all_units, "a", all_units), -1);
    EXPECT_EQ(str::compare_ci(u"a", all_units, null_wide, all_units), 1);
    EXPECT_EQ(str::compare_ci(null_narrow, all_units, null_narrow, all_units), 0);
    EXPECT_EQ(str::compare_ascii_ci(null_wide, all_units, u"", all_units), 0);
    // Zero means that the text starts with the prefix. A null prefix is empty and fits any text,
    // while a null text cannot start with "a".
    EXPECT_EQ(str::starts_with_ascii_ci(u"abc", null_wide), 0);
    EXPECT_NE(str::starts_with_ascii_ci(null_wide, u"a"), 0);
    EXPECT_EQ(str::find_cp(null_narrow, all_units, 'a'), nullptr);
    EXPECT_EQ(str::find_cp(null_wide, all_units, u'a'), nullptr);
    EXPECT_EQ(str::find_last_unit(null_wide, all_units, u'a'), nullptr);
    // A null pattern matches empty text only. A star may match nothing, but a question mark needs
    // a character.
    EXPECT_EQ(str::glob_match(null_wide, all_units, null_wide, all_units), 1);
    EXPECT_EQ(str::glob_match(u"*", all_units, null_wide, all_units), 1);
    EXPECT_EQ(str::glob_match_ascii_ci(u"?", all_units, null_wide, all_units), 0);
    EXPECT_EQ(str::glob_match(null_wide, all_units, u"a", all_units), 0);

    char16_t wide[2] = {'x', 'x'};
    // The buffer starts as "xx", so a zero in front proves that an empty result is still
    // terminated.
    EXPECT_EQ(str::convert(wide, 2, null_narrow, all_units), 0u);
    EXPECT_EQ(wide[0], 0);
    char narrow[2] = {'x', 'x'};
    EXPECT_EQ(str::convert(narrow, 2, null_wide, all_units), 0u);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(str::copy_n(wide, 2, null_wide, all_units), 0u);
    EXPECT_EQ(wide[0], 0);

    // The pool forms turn null into an allocated empty text, whereas heap_dup below gives null
    // back.
    const char16_t* converted = str::convert_dup(pool, null_narrow);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted[0], 0);
    const char* copy = str::dup(pool, null_narrow);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 0);
    EXPECT_EQ(str::heap_dup(null_wide), nullptr);
    // A null array packs into an array that holds just its closing null pointer.
    char** packed = str::pack_utf8_array(pool, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed[0], nullptr);
    EXPECT_EQ(str::env_find(nullptr, u"PATH"), nullptr);
    EXPECT_EQ(str::wipe(nullptr), 0u);
}

TEST(Str, CopyNCutsAndAlwaysTerminates) {
    struct {
        u32 cap;
        const char16_t* src;
        u32 max;
        std::u16string want;  // the whole buffer afterwards; '#' is untouched
        u32 copied;
    } cases[] = {
        {0, u"abc", all_units, u"#####", 0},
        {1, u"abc", all_units, std::u16string(u"\0####", 5), 0},
        {3, u"abc", all_units, std::u16string(u"ab\0##", 5), 2},
        {4, u"abc", all_units, std::u16string(u"abc\0#", 5), 3},
        {5, u"abcdef", 2, std::u16string(u"ab\0##", 5), 2},
    };
    // The return value counts the units copied, not the source length: "abc" into 3 units leaves
    // "ab" with a terminator and returns 2. A capacity of 0 writes nothing, not even the
    // terminator.
    for (const auto& c : cases) {
        char16_t buffer[5] = {'#', '#', '#', '#', '#'};
        EXPECT_EQ(str::copy_n(buffer, c.cap, c.src, c.max), c.copied) << c.cap;
        // The explicit length keeps the comparison going past the terminator to the '#' units
        // behind it.
        EXPECT_EQ(std::u16string(buffer, 5), c.want) << c.cap;
    }
    char narrow[2] = {'#', '#'};
    EXPECT_EQ(str::copy_n(narrow, 1, "abc", all_units), 0u);
    EXPECT_EQ(std::string(narrow, 2), std::string("\0#", 2));
}

TEST(Str, CompareOrdersByCodePoint) {
    EXPECT_EQ(str::compare(u"a", all_units, u"ab", all_units), -1);
    EXPECT_EQ(str::compare("ab", all_units, "a", all_units), 1);
    // The limit of 2 ends both texts before the unit in which they differ.
    EXPECT_EQ(str::compare(u"abc", 2, u"abd", 2), 0);
    // A pair is above every unit of the BMP, although its first unit is below 0xFFFF.
    EXPECT_EQ(str::compare(u"\xD83D\xDE00", all_units, u"\uFFFF", all_units), 1);
    // The ASCII form compares unit by unit, so the pair's first unit 0xD83D sorts below 0xFFFF,
    // the reverse of the result above.
    EXPECT_EQ(str::compare_ascii_ci(u"\xD83D\xDE00", all_units, u"\uFFFF", all_units), -1);
    EXPECT_EQ(str::compare("\xF0\x9F\x98\x80", all_units, "\xEF\xBF\xBF", all_units), 1);
    EXPECT_EQ(str::compare(u"a", all_units, u"A", all_units), 1);
    // Malformed units decode to the error value, above every code point.
    EXPECT_EQ(str::compare(u"\xD800", all_units, u"\xDBFF\xDFFF", all_units), 1);
}

TEST(Str, AsciiCaseRules) {
    EXPECT_EQ(str::compare_ascii_ci("ABC", all_units, "abc", all_units), 0);
    // Letters outside ASCII keep their case here, so 0xC4 stays below 0xE4.
    EXPECT_EQ(str::compare_ascii_ci(u"\u00C4", all_units, u"\u00E4", all_units), -1);
    EXPECT_EQ(str::starts_with_ascii_ci(u"Enabled", u"enable"), 0);
    // A text shorter than the prefix does not match, even if it agrees as far as it goes.
    EXPECT_NE(str::starts_with_ascii_ci(u"en", u"enable"), 0);
    EXPECT_NE(str::starts_with_ascii_ci(u"disable", u"enable"), 0);
    EXPECT_EQ(str::starts_with_ascii_ci(u"anything", u""), 0);
}

TEST(CaseFolding, FollowsUnicode5SimpleFolding) {
    // Rows with the same value twice must come back unchanged, including 0x110000, which is beyond
    // the last code point, and the error value.
    struct {
        u32 cp;
        u32 folded;
    } cases[] = {
        {'A', 'a'},
        {'z', 'z'},
        {0xB5, 0x3BC},
        {0x3C2, 0x3C3},
        {0x3A3, 0x3C3},
        {0x212A, 'k'},
        {0x1F88, 0x1F80},
        {0x1FBE, 0x3B9},
        {0x130, 0x130},
        {0x1E9E, 0x1E9E},
        {0x2C00, 0x2C30},
        {0xFF21, 0xFF41},
        {0xFFFF, 0xFFFF},
        {0x10400, 0x10428},
        {0x10427, 0x1044F},
        {0x10428, 0x10428},
        {0x10C80, 0x10C80},
        {0x110000, 0x110000},
        {str::bad_cp, str::bad_cp},
    };
    for (const auto& c : cases) EXPECT_EQ(str::fold_case(c.cp), c.folded) << std::hex << c.cp;

    // The table above samples single mappings; this total also catches an entry lost or added
    // elsewhere, though not which one.
    u32 changed = 0;
    for (u32 cp = 0; cp <= 0x10FFFF; ++cp) changed += str::fold_case(cp) != cp;
    EXPECT_EQ(changed, 934u);
}

TEST(CaseFolding, CompareCiFoldsBothTexts) {
    // Both sides are folded before comparing: U+03C2 and U+03A3 meet at U+03C3, and the pair for
    // U+10400 equals the one for U+10428. U+0130 has no folding here and so sorts above "i". A
    // lone surrogate equals itself and sorts above U+FFFF.
    struct {
        const char16_t* a;
        const char16_t* b;
        int want;
    } cases[] = {
        {u"\u03C2", u"\u03A3", 0},
        {u"\u212A", u"K", 0},
        {u"\u1F88", u"\u1F80", 0},
        {u"ABC", u"abd", -1},
        {u"\u0130", u"i", 1},
        {u"\u1E9E", u"\u00DF", 1},
        {u"\xD801\xDC00", u"\xD801\xDC28", 0},
        {u"\xD800", u"\xD800", 0},
        {u"\xD800", u"\uFFFF", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str::compare_ci(c.a, all_units, c.b, all_units), c.want) << int(c.a[0]);
    EXPECT_EQ(str::compare_ci("\xC3\x84rger", all_units, "\xC3\xA4RGER", all_units), 0);
    EXPECT_EQ(str::compare_ci("\xE2\x84\xAA", all_units, "k", all_units), 0);
    // From ASCII into a folded sign and back, in the middle of both texts.
    EXPECT_EQ(str::compare_ci("x\xE2\x84\xAAy", all_units, "XKY", all_units), 0);
    // The Kelvin sign and K compare equal, so the result comes from the last letters, z against y.
    EXPECT_EQ(str::compare_ci(u"x\u212Az", all_units, u"XKY", all_units), 1);
    // The limit leaves out the third letters, which differ.
    EXPECT_EQ(str::compare_ci("ABX", 2, "abY", 2), 0);
}

TEST(Str, FindCpStartsAtTheWholeCodePoint) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The same goes for the other split literals in these tests.
    const char* narrow =
        "a\xE2\x82\xAC"
        "b";
    // The euro sign takes bytes 1 to 3, so b is at offset 4. The next check allows 4 bytes, which
    // ends just before it.
    EXPECT_EQ(str::find_cp(narrow, all_units, 'b'), narrow + 4);
    EXPECT_EQ(str::find_cp(narrow, 4, 'b'), nullptr);
    // The terminator is not part of the text, so looking for NUL finds nothing.
    EXPECT_EQ(str::find_cp(narrow, all_units, '\0'), nullptr);
    const char* malformed =
        "\xE2\x82"
        "b";
    // The sequence lacks its third byte, and decoding must not swallow the b in its place.
    EXPECT_EQ(str::find_cp(malformed, all_units, 'b'), malformed + 2);

    const char16_t* wide = u"x\xD83D\xDE00y";
    EXPECT_EQ(str::find_cp(wide, all_units, u'y'), wide + 3);
    // The units of a pair are one code point, never found alone.
    EXPECT_EQ(str::find_cp(wide, all_units, char16_t(0xD83D)), nullptr);
    EXPECT_EQ(str::find_cp(u"abca", all_units, u'a'), static_cast<const char16_t*>(u"abca"));
}

TEST(Glob, MatchesWithBacktracking) {
    // In the first row the star takes "xx" and the question mark takes "c". The row "?*?" fails on
    // "x" because the two question marks need a character each. The last column is for the ASCII
    // form, which ignores case for ASCII letters and works on single units.
    struct {
        const char16_t* pattern;
        const char16_t* text;
        int exact;
        int ascii_ci;
    } cases[] = {
        {u"a*b?d", u"axxbcd", 1, 1},
        {u"*", u"", 1, 1},
        {u"?", u"", 0, 0},
        {u"", u"", 1, 1},
        {u"", u"a", 0, 0},
        {u"*a*a*a", u"aaa", 1, 1},
        {u"*a*a*a", u"aa", 0, 0},
        {u"A*", u"abc", 0, 1},
        {u"*.TXT", u"read.me.txt", 0, 1},
        {u"a*c", u"abcbc", 1, 1},
        {u"a*c", u"abcb", 0, 0},
        {u"**?", u"x", 1, 1},
        {u"?*?", u"x", 0, 0},
        {u"a\u00C4", u"a\u00E4", 0, 0},
        // A pair is one character to the exact form and two units to the ASCII form.
        {u"?", u"\xD83D\xDE00", 1, 0},
        {u"??", u"\xD83D\xDE00", 0, 1},
        {u"*\xDE00", u"\xD83D\xDE00", 0, 1},
    };
    for (const auto& c : cases) {
        // Units are narrowed to char just to label a failing case, so text outside ASCII appears
        // garbled in that message.
        SCOPED_TRACE(std::string(c.pattern, c.pattern + str::len(c.pattern)) + " / " +
                     std::string(c.text, c.text + str::len(c.text)));
        EXPECT_EQ(str::glob_match(c.pattern, all_units, c.text, all_units), c.exact);
        EXPECT_EQ(str::glob_match_ascii_ci(c.pattern, all_units, c.text, all_units), c.ascii_ci);
    }
    // The pattern is cut to "ab", without its star, and no longer covers "abc". In the next check
    // the text is cut to "abc" and matches.
    EXPECT_EQ(str::glob_match(u"ab*", 2, u"abc", all_units), 0);
    EXPECT_EQ(str::glob_match(u"abc", all_units, u"abcd", 3), 1);
}

// Many stars: every one must be able to take a longer run, and a failing match must end soon
// (a search that retries every earlier star takes exponential time here).
TEST(Glob, ManyStarsMatchAndFailQuickly) {
    std::u16string pattern;
    std::u16string text;
    for (int i = 0; i < 60; ++i) {
        // Each star is followed by a different unit that occurs once in the text, so these stars
        // match nothing.
        pattern += u'*';
        pattern += char16_t(0x100 + i);
        text += char16_t(0x100 + i);
    }
    // Only the last star has something to take, the y in front of the final z.
    pattern += u"*z";
    text += u"yz";
    EXPECT_EQ(str::glob_match(pattern.c_str(), all_units, text.c_str(), all_units), 1);
    EXPECT_EQ(str::glob_match_ascii_ci(pattern.c_str(), all_units, text.c_str(), all_units), 1);

    std::u16string stars;
    // Fifty "*a" pairs and a "*c" match fifty a's followed by "bc", with the last star taking the
    // b. Against 200 a's and a b there are very many ways to place the stars, and none can succeed
    // without a c.
    for (int i = 0; i < 50; ++i) stars += u"*a";
    stars += u"*c";
    const std::u16string as = std::u16string(50, u'a') + u"bc";
    const std::u16string no_c = std::u16string(200, u'a') + u"b";
    EXPECT_EQ(str::glob_match(stars.c_str(), all_units, as.c_str(), all_units), 1);
    EXPECT_EQ(str::glob_match(stars.c_str(), all_units, no_c.c_str(), all_units), 0);
    EXPECT_EQ(str::glob_match_ascii_ci(stars.c_str(), all_units, no_c.c_str(), all_units), 0);
}

TEST(Convert, Utf8ToUtf16) {
    // Malformed input becomes 0xFFFF. A complete four-byte sequence above 0x10FFFF gives one such
    // unit, while a sequence cut short gives one for each of its bytes. A plain letter behind a
    // bad byte survives.
    struct {
        const char* what;
        std::string src;
        std::u16string want;
    } cases[] = {
        {"ascii", "ab", u"ab"},
        {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"beyond 0x10FFFF", "\xF4\x90\x80\x80", u"\uFFFF"},
        {"stray continuation",
         "a\x80"
         "b",
         u"a\uFFFFb"},
        {"cut sequence", "a\xE2\x82", u"a\uFFFF\uFFFF"},
        {"lead F8",
         "\xF8"
         "a",
         u"\uFFFFa"},
    };
    for (const auto& c : cases) {
        char16_t out[8];
        // The returned length leaves out the terminator, which the comparison on the next line
        // depends on.
        EXPECT_EQ(str::convert(out, 8, c.src.c_str(), all_units), c.want.size()) << c.what;
        EXPECT_EQ(std::u16string(out), c.want) << c.what;
    }
}

TEST(Convert, Utf16ToUtf8) {
    // A surrogate without its partner becomes the single byte 0xFF, which never occurs in valid
    // UTF-8. The unit behind a lone high surrogate is still converted on its own.
    struct {
        const char* what;
        std::u16string src;
        std::string want;
    } cases[] = {
        {"pair to four bytes", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high", u"\xD800", "\xFF"},
        {"lone low between",
         u"a\xDC00"
         "b",
         "a\xFF"
         "b"},
        {"high then plain",
         u"\xD800"
         "a",
         "\xFF"
         "a"},
        {"BMP", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        char out[8];
        EXPECT_EQ(str::convert(out, 8, c.src.c_str(), all_units), c.want.size()) << c.what;
        EXPECT_EQ(std::string(out), c.want) << c.what;
    }
}

TEST(Convert, CutsOnlyBetweenCodePointsAndReturnsTheWholeLength) {
    // The whole text needs 4 units: a, the pair and the terminator. At a capacity of 3 the pair
    // does not fit, so it is dropped entirely and the result equals that for 2.
    struct {
        u32 cap;
        std::u16string want;  // the buffer afterwards; '#' is untouched
    } cases[] = {
        {0, u"####"},
        {1, std::u16string(u"\0###", 4)},
        {2, std::u16string(u"a\0##", 4)},
        {3, std::u16string(u"a\0##", 4)},
        {4, std::u16string(u"a\xD83D\xDE00\0", 4)},
    };
    for (const auto& c : cases) {
        char16_t out[4] = {'#', '#', '#', '#'};
        // The return value is 3 at every capacity, even 0, so a caller can detect a cut or work
        // out the size it needs.
        EXPECT_EQ(str::convert(out, c.cap, "a\xF0\x9F\x98\x80", all_units), 3u) << c.cap;
        EXPECT_EQ(std::u16string(out, 4), c.want) << c.cap;
    }
    // With no buffer the call just measures, whatever the capacity says.
    EXPECT_EQ(str::convert(static_cast<char16_t*>(nullptr), 10, "abc", all_units), 3u);
    // A run of ASCII ends at the capacity, at the length given and at a NUL.
    char16_t ascii[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(str::convert(ascii, 3, "abcd", all_units), 4u);
    EXPECT_EQ(std::u16string(ascii, 4), std::u16string(u"ab\0#", 4));
    EXPECT_EQ(str::convert(ascii, 4, "abcd", 1), 1u);
    EXPECT_EQ(std::u16string(ascii), u"a");
    // The given length is an upper bound; a NUL inside it ends the text early, here after one
    // unit.
    EXPECT_EQ(str::convert(ascii, 4, "a\0b", 3), 1u);
    EXPECT_EQ(std::u16string(ascii), u"a");

    char narrow[5] = {'#', '#', '#', '#', '#'};
    // The a, the three bytes of the euro sign and a terminator need 5 bytes, so a capacity of 4
    // keeps the a alone but still returns 4.
    EXPECT_EQ(str::convert(narrow, 4, u"a\u20AC", all_units), 4u);
    EXPECT_EQ(std::string(narrow, 5), std::string("a\0###", 5));
    // The limit of 2 counts source units, so b is left out and the result fills the 5 bytes
    // exactly.
    EXPECT_EQ(str::convert(narrow, 5, u"a\u20ACb", 2), 4u);
    EXPECT_EQ(std::string(narrow), "a\xE2\x82\xAC");
}

TEST(Convert, DupConvertsShortAndLongTexts) {
    for (u32 n : {0u, 99u, 100u, 250u}) {
        TestAlloc pool(1);
        // The two halves use different letters, so a part written twice or in the wrong place
        // would show.
        const std::string src = std::string(n / 2, 'x') + std::string(n - n / 2, 'y');
        const char16_t* got = str::convert_dup(pool, src.c_str());
        ASSERT_NE(got, nullptr) << n;
        EXPECT_EQ(std::u16string(got), std::u16string(src.begin(), src.end())) << n;
        // One request of exactly the right size is expected: a text of 99 letters asks for 100
        // units, or 200 bytes.
        ASSERT_EQ(pool.calls, 1u);
        EXPECT_EQ(pool.last_size, (n + 1) * sizeof(char16_t));
    }
    TestAlloc pool(1);
    // The limit of 4 bytes covers the first code point and leaves out the a.
    const char16_t* pair = str::convert_dup(pool,
                                            "\xF0\x9F\x98\x80"
                                            "a",
                                            4);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(std::u16string(pair), u"\xD83D\xDE00");

    // When the allocator gives nothing, the copying functions return null.
    TestAlloc empty(0);
    EXPECT_EQ(str::convert_dup(empty, "abc"), nullptr);
    EXPECT_EQ(str::dup(empty, u"abc"), nullptr);
}

TEST(Convert, PackUtf8ArrayIsOneBlock) {
    TestAlloc pool(1);
    const char16_t* texts[] = {u"ab", u"", u"\u20AC", nullptr};
    char** packed = str::pack_utf8_array(pool, texts);
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(pool.calls, 1u);
    // Four pointer slots, then "ab", "" and the three bytes of the euro sign, each terminated.
    EXPECT_EQ(pool.last_size, 4 * sizeof(char*) + 3 + 1 + 4);
    // The texts start right behind the pointer slots. "ab" with its terminator takes 3 bytes and
    // the empty text takes 1, hence the offsets 3 and 4 below.
    char* first = reinterpret_cast<char*>(packed + 4);
    EXPECT_EQ(packed[0], first);
    EXPECT_EQ(packed[1], first + 3);
    EXPECT_EQ(packed[2], first + 4);
    EXPECT_EQ(packed[3], nullptr);
    EXPECT_EQ(std::string(packed[0]), "ab");
    EXPECT_EQ(std::string(packed[1]), "");
    EXPECT_EQ(std::string(packed[2]), "\xE2\x82\xAC");

    TestAlloc empty(0);
    EXPECT_EQ(str::pack_utf8_array(empty, texts), nullptr);
}

TEST(EnvFind, NamesCaseFoldedAndDriveEntries) {
    // PATHEXT stands before PATH so that matching just a prefix would give the wrong value, and
    // the later "path" entry checks that the first match wins. Drive entries begin with '=', which
    // belongs to the name: "=C:=C:\dir" has the name "=C:" and the value "C:\dir".
    const char16_t* env[] = {u"=C:=C:\\dir", u"=::=::\\", u"PATHEXT=.EXE", u"PATH=a;b",
                             u"EMPTY=",      u"BARE",     u"path=second",  nullptr};
    // An entry without '=' has its whole text as the name and an empty value, so BARE is found.
    // The names "" and "=" fit no entry of this list.
    struct {
        const char16_t* name;
        const char16_t* want;  // null: not found
    } cases[] = {
        {u"path", u"a;b"}, {u"PATHEXT", u".EXE"}, {u"=C:", u"C:\\dir"}, {u"=::", u"::\\"},
        {u"C:", nullptr},  {u"PAT", nullptr},     {u"EMPTY", u""},      {u"BARE", u""},
        {u"", nullptr},    {u"=", nullptr},
    };
    for (const auto& c : cases) {
        const char16_t* got = str::env_find(env, c.name);
        const std::string name(c.name, c.name + str::len(c.name));
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << name;
        } else {
            // Building a string from null is undefined, so the test must stop here if nothing was
            // found.
            ASSERT_NE(got, nullptr) << name;
            EXPECT_EQ(std::u16string(got), c.want) << name;
        }
    }
    const char16_t* odd[] = {u"=", u"", nullptr};
    // An entry that is only "=" is found under that name with an empty value. An empty entry
    // answers to the empty name, and the pointer returned is that entry itself, not a copy.
    EXPECT_EQ(std::u16string(str::env_find(odd, u"=")), u"");
    EXPECT_EQ(str::env_find(odd, u""), odd[1]);
}

TEST(Str, WipeZeroesAndReturnsTheLength) {
    char16_t secret[] = u"hunter2";
    EXPECT_EQ(str::wipe(secret), 7u);
    // The loop covers the whole array, so it visits the terminator as well as the 7 letters.
    for (char16_t unit : secret) EXPECT_EQ(unit, 0);
}

}  // namespace
