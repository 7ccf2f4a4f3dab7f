#include "base/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using str::bad_cp;

struct Step {
    u32 cp;
    u32 pos;  // position after the step
};

// Walks a text with decode_cp until it yields 0, recording every step.
template <class Unit>
std::vector<Step> walk(const Unit* text, u32 max) {
    std::vector<Step> steps;
    u32 pos = 0;
    for (int guard = 0; guard < 64; ++guard) {
        const u32 cp = str::decode_cp(text, max, &pos);
        if (cp == 0) break;
        steps.push_back({cp, pos});
    }
    EXPECT_EQ(str::decode_cp(text, max, &pos), 0u) << "the end repeats";
    return steps;
}

void expect_steps(const std::vector<Step>& got, const std::vector<Step>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].cp, want[i].cp) << "step " << i;
        EXPECT_EQ(got[i].pos, want[i].pos) << "step " << i;
    }
}

TEST(Utf8Decode, WellFormedMalformedAndCutSequences) {
    struct {
        const char* what;
        std::string bytes;
        u32 max;
        std::vector<Step> steps;
    } cases[] = {
        {"ascii", "Ab", all_units, {{'A', 1}, {'b', 2}}},
        {"two bytes", "\xC3\xA9", all_units, {{0xE9, 2}}},
        {"three bytes", "\xE2\x82\xAC", all_units, {{0x20AC, 3}}},
        {"four bytes", "\xF0\x9F\x98\x80", all_units, {{0x1F600, 4}}},
        {"largest four-byte value", "\xF7\xBF\xBF\xBF", all_units, {{0x1FFFFF, 4}}},
        {"overlong form accepted", "\xC0\xAF", all_units, {{0x2F, 2}}},
        {"encoded surrogate accepted", "\xED\xA0\x80", all_units, {{0xD800, 3}}},
        {"stray continuation",
         "\x80"
         "A",
         all_units,
         {{bad_cp, 1}, {'A', 2}}},
        {"wrong continuation",
         "\xC3"
         "A",
         all_units,
         {{bad_cp, 1}, {'A', 2}}},
        {"lead F8", "\xF8\x88", all_units, {{bad_cp, 1}, {bad_cp, 2}}},
        {"lead FC", "\xFC", all_units, {{bad_cp, 1}}},
        {"lead FF",
         "\xFF"
         "A",
         all_units,
         {{bad_cp, 1}, {'A', 2}}},
        {"cut by the terminator", "\xE2\x82", all_units, {{bad_cp, 1}, {bad_cp, 2}}},
        {"cut by max", "\xE2\x82\xAC", 2, {{bad_cp, 1}, {bad_cp, 2}}},
        {"four bytes cut by max", "\xF0\x9F\x98\x80", 3, {{bad_cp, 1}, {bad_cp, 2}, {bad_cp, 3}}},
        {"max ends the text", "abc", 2, {{'a', 1}, {'b', 2}}},
        {"empty", "", all_units, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_steps(walk(c.bytes.c_str(), c.max), c.steps);
    }
    expect_steps(walk(static_cast<const char*>(nullptr), all_units), {});
}

TEST(Utf16Decode, PairsAndLoneSurrogates) {
    struct {
        const char* what;
        std::u16string units;
        u32 max;
        std::vector<Step> steps;
    } cases[] = {
        {"plain units", u"a\uFFFF", all_units, {{'a', 1}, {0xFFFF, 2}}},
        {"pair", u"\xD83D\xDE00", all_units, {{0x1F600, 2}}},
        {"highest pair", u"\xDBFF\xDFFF", all_units, {{0x10FFFF, 2}}},
        {"lone low",
         u"\xDC00"
         "a",
         all_units,
         {{bad_cp, 1}, {'a', 2}}},
        {"high before a plain unit",
         u"\xD800"
         "a",
         all_units,
         {{bad_cp, 1}, {'a', 2}}},
        {"high at the terminator", u"\xD800", all_units, {{bad_cp, 1}}},
        {"pair cut by max", u"\xD83D\xDE00", 1, {{bad_cp, 1}}},
        {"two highs then a low", u"\xD800\xD800\xDC00", all_units, {{bad_cp, 1}, {0x10000, 3}}},
        {"reversed pair", u"\xDE00\xD83D", all_units, {{bad_cp, 1}, {bad_cp, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_steps(walk(c.units.c_str(), c.max), c.steps);
    }
    expect_steps(walk(static_cast<const char16_t*>(nullptr), all_units), {});
}

// The cases sit on both sides of each length boundary. The encoder goes further than the decoder:
// it writes five and six bytes, whereas decoding rejects the leads F8 and FC. Values from
// 0x80000000 up have no form and become 0xFF.
TEST(Utf8Encode, LengthsUpToSixBytesAndTheErrorByte) {
    struct {
        u32 cp;
        std::string bytes;
    } cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000, "\xFF"},
        {bad_cp, "\xFF"},
    };
    for (const auto& c : cases) {
        char out[8] = {};
        u32 pos = 0;
        str::encode_cp(out, sizeof out, &pos, c.cp);
        EXPECT_EQ(std::string(out, pos), c.bytes) << std::hex << c.cp;
        // The first argument selects the encoding by its type; its value is just a zero.
        EXPECT_EQ(str::encoded_units(char{}, c.cp), c.bytes.size()) << std::hex << c.cp;
    }
}

TEST(Utf16Encode, PairsAndTheErrorUnit) {
    struct {
        u32 cp;
        std::u16string units;
    } cases[] = {
        {0xFFFF, u"\uFFFF"},        {0xD800, u"\xD800"},         {0x10000, u"\xD800\xDC00"},
        {0x1F600, u"\xD83D\xDE00"}, {0x10FFFF, u"\xDBFF\xDFFF"}, {0x110000, u"\uFFFF"},
        {bad_cp, u"\uFFFF"},
    };
    for (const auto& c : cases) {
        char16_t out[4] = {};
        u32 pos = 0;
        str::encode_cp(out, 4, &pos, c.cp);
        EXPECT_EQ(std::u16string(out, pos), c.units) << std::hex << c.cp;
        EXPECT_EQ(str::encoded_units(char16_t{}, c.cp), c.units.size()) << std::hex << c.cp;
    }
}

// The capacity is counted from the start of the buffer, not from the position. Starting at 1 with
// capacity 3, two of the three bytes are stored, yet the position reaches 4.
TEST(Encode, StoresOnlyInsideTheCapacityButAdvancesFully) {
    char bytes[4] = {'x', 'x', 'x', 'x'};
    u32 pos = 1;
    str::encode_cp(bytes, 3, &pos, 0x20AC);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(std::string(bytes, 4), "x\xE2\x82x");

    // Half a pair is stored here, so keeping code points whole is up to the caller.
    char16_t units[2] = {'x', 'x'};
    pos = 0;
    str::encode_cp(units, 1, &pos, 0x1F600);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(std::u16string(units, 2), u"\xD83Dx");

    // With capacity 0 nothing is stored, so a null buffer will do for measuring: 5 + 4 = 9.
    pos = 5;
    str::encode_cp(static_cast<char*>(nullptr), 0, &pos, 0x10000);
    EXPECT_EQ(pos, 9u);
}

// Every code point survives encoding and decoding in both forms (UTF-16 has no form for
// surrogates; UTF-8 carries them).
TEST(Utf, EveryCodePointRoundTrips) {
    // Starts at 1 because a decoded 0 means the end of the text.
    for (u32 cp = 1; cp <= 0x10FFFF; ++cp) {
        char bytes[5] = {};
        u32 pos = 0;
        str::encode_cp(bytes, 4, &pos, cp);
        u32 back = 0;
        // Passing the encoded length as the limit proves that the decoder needs no unit beyond it.
        ASSERT_EQ(str::decode_cp(bytes, pos, &back), cp);
        ASSERT_EQ(back, pos);
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char16_t units[3] = {};
        pos = 0;
        str::encode_cp(units, 2, &pos, cp);
        back = 0;
        ASSERT_EQ(str::decode_cp(units, pos, &back), cp);
        ASSERT_EQ(back, pos);
    }
}

}  // namespace
