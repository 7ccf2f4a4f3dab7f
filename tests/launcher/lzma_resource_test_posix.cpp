#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/lzma_resource.h"
#include "launcher/user_texts_loader.h"
#include "tests/launcher/stderr_capture.h"
#include "tests/launcher/test_resources.h"
#include "tests/support/test_alloc.h"
#include "usertext/user_text.h"

namespace {

// Raw LZMA streams (with end marker) from liblzma's encoder, preset 6, as Python's binding
// writes them: lzma.compress(data, format=lzma.FORMAT_RAW,
// filters=[{"id": lzma.FILTER_LZMA1, "preset": 6}]).
constexpr char hello[] = "hello, lzmafile\n";
const std::vector<u8> hello_stream = {0x00, 0x34, 0x19, 0x49, 0xee, 0x8d, 0xef, 0x8c, 0x6a,
                                      0x57, 0x93, 0xf0, 0xc2, 0x66, 0xd0, 0xca, 0x9b, 0x79,
                                      0x74, 0x3c, 0x19, 0xff, 0xff, 0x04, 0xd4, 0x00, 0x00};
constexpr char script[] = "text verify_title {Medien werden geprueft}";
const std::vector<u8> script_stream = {0x00, 0x3a, 0x19, 0x4b, 0x78, 0x10, 0x36, 0xdc, 0x7f, 0xa4,
                                       0x7b, 0x51, 0xc9, 0x42, 0xb5, 0xee, 0x04, 0x14, 0x98, 0xca,
                                       0xd5, 0x11, 0x6e, 0xb3, 0xf1, 0x5a, 0xfb, 0x92, 0xa8, 0x1b,
                                       0x5e, 0x61, 0x6a, 0x54, 0x70, 0xbc, 0x83, 0x1b, 0x36, 0x36,
                                       0xd0, 0xcf, 0x47, 0x96, 0x86, 0x7f, 0xf9, 0x1d, 0x44, 0x00};

// The three settings share one byte as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93 =
// 0x5D.
constexpr u8 preset_properties = 0x5D;  // lc 3, lp 0, pb 2
constexpr u32 preset_dictionary = 8u << 20;

// An "lzmafile" resource: the 13-byte header, then the stream.
std::vector<u8> lzmafile(u64 unpacked, const std::vector<u8>& stream,
                         u8 properties = preset_properties) {
    // Both numbers follow the properties byte with their low byte first: an unpacked size of 16
    // becomes 10 00 00 00 00 00 00 00. The caller chooses the size freely, so the header can
    // disagree with the stream.
    std::vector<u8> data{properties};
    for (int i = 0; i < 4; ++i) data.push_back(u8(preset_dictionary >> (8 * i)));
    for (int i = 0; i < 8; ++i) data.push_back(u8(unpacked >> (8 * i)));
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

TestResource resource(const char16_t* name, const std::vector<u8>& data) {
    return {u"LZMAFILE", name, data.data(), u32(data.size())};
}

TEST(LzmaResource, UnpacksWithFourZeroBytesBehind) {
    const std::vector<u8> good = lzmafile(std::strlen(hello), hello_stream);
    TestResources resources{resource(u"GOOD", good)};
    TestAlloc allocator;
    // Starts at a value no case expects, which shows that the loader really wrote the length.
    u32 length = 99;
    const u8* data = LoadLzmaResource(allocator, u"good", &length);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(length, std::strlen(hello));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), hello);
    EXPECT_EQ(std::memcmp(data + length, "\0\0\0\0", 4), 0);
    // The 16 bytes of text and the four zero bytes come from one allocation of 20.
    EXPECT_EQ(allocator.last_size, length + 4);
    // The length is optional.
    EXPECT_NE(LoadLzmaResource(allocator, u"good", nullptr), nullptr);
}

TEST(LzmaResource, BadResourcesBehaveAsAbsent) {
    std::vector<u8> corrupt = hello_stream;
    corrupt[0] = 0xFF;  // a range coder's first byte is always 0
    const std::vector<u8> truncated(hello_stream.begin(), hello_stream.begin() + 10);
    struct Case {
        const char16_t* name;
        std::vector<u8> data;
    };
    // The stream holds 16 bytes, so announcing 16 leaves the damage under test as the one fault,
    // while 32 makes the decoder end too early. 225 is the first invalid properties byte, since 9
    // * 5 * 5 combinations give 0 to 224.
    const Case cases[] = {
        {u"header_only", lzmafile(16, {})},
        {u"shorter_than_header", {preset_properties, 0, 0}},
        {u"announces_nothing", lzmafile(0, hello_stream)},
        {u"decodes_short", lzmafile(32, hello_stream)},
        {u"corrupt", lzmafile(16, corrupt)},
        {u"truncated", lzmafile(16, truncated)},
        {u"bad_properties", lzmafile(16, hello_stream, 225)},
        {u"announces_too_much", lzmafile(0x7FFFFFFF, hello_stream)},
        {u"unknown_size", lzmafile(~u64(0), hello_stream)},
    };
    for (const Case& c : cases) {
        TestResources resources{resource(c.name, c.data)};
        TestAlloc allocator;
        u32 length = 99;
        EXPECT_EQ(LoadLzmaResource(allocator, c.name, &length), nullptr)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(length, 0u);
    }
    // The loop's tables are gone by now, so both lookups fail before any memory is asked for.
    TestAlloc allocator;
    u32 length = 99;
    EXPECT_EQ(LoadLzmaResource(allocator, nullptr, &length), nullptr);
    EXPECT_EQ(LoadLzmaResource(allocator, u"absent", &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(allocator.calls, 0u);
}

TEST(LzmaResource, AFailingAllocatorGivesNothing) {
    const std::vector<u8> good = lzmafile(std::strlen(hello), hello_stream);
    TestResources resources{resource(u"GOOD", good)};
    TestAlloc failing(0);
    u32 length = 99;
    EXPECT_EQ(LoadLzmaResource(failing, u"good", &length), nullptr);
    EXPECT_EQ(length, 0u);
}

class UserTexts : public testing::Test {
protected:
    // Restarting on both sides keeps texts set by an earlier test out of this one, and this test's
    // texts out of later ones.
    void SetUp() override { UserTextTestRestart(); }
    void TearDown() override { UserTextTestRestart(); }

    // The loader's diagnostic line for the user's language.
    static std::string loader_line(u32 length) {
        // The language is narrowed unit by unit, which suits plain ASCII names.
        const std::u16string language = UserTextLanguage();
        return "UserTextAddData lang=" + std::string(language.begin(), language.end()) +
               " datalen=" + std::to_string(length) + "\r\n";
    }
};

TEST_F(UserTexts, TheScriptOfTheResourceSetsTexts) {
    const std::vector<u8> packed = lzmafile(std::strlen(script), script_stream);
    TestResources resources{resource(u"USERTEXT", packed)};
    // The capture comes before the switch, so on leaving the test the diagnostics go off before
    // standard error is given back.
    StderrCapture capture;
    UseStderr on;
    LoadUserTexts();
    kv_mp_c pool;
    EXPECT_EQ(std::u16string(UserTextGet(pool, ut_key_verify_title)), u"Medien werden geprueft");
    // 42 is the length of the unpacked script, not of the packed resource.
    EXPECT_EQ(capture.written(), loader_line(42));
}

TEST_F(UserTexts, WithoutTheResourceTheTextsStand) {
    StderrCapture capture;
    UseStderr on;
    LoadUserTexts();
    kv_mp_c pool;
    EXPECT_EQ(std::u16string(UserTextGet(pool, ut_key_verify_title)), u"Verifying Media");
    // A missing resource still produces the diagnostic line, with a length of 0.
    EXPECT_EQ(capture.written(), loader_line(0));
}

}  // namespace
