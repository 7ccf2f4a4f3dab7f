#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/usertext/ut_test.h"

namespace {

// A translation script of the kind a launcher carries: German for the German languages,
// English otherwise.
constexpr char translation[] = R"(
if ${asciiglobi DE* $langid} {
    text error_corrupt_title {Datenträger beschädigt oder unvollständig}
    text error_corrupt_or_incomplete_media {Die Datei "%1" ist unvollständig.}
} else {
    text error_corrupt_title {Media damaged}
}
)";

// A script run with a language: the error outputs it counts, what reaches the sink, and the
// text of a key afterwards.
struct ScriptCase {
    const char* script;
    const char16_t* language;
    // This is the return value of UserTextAddData. A script can count more than one error, since
    // err adds one and lets the script go on.
    i32 errors;
    const char* written;
    const char16_t* key;
    const char* text;
};

constexpr ScriptCase script_cases[] = {
    {translation, u"DEU", 0, "", ut_key_error_corrupt_title,
     "Datenträger beschädigt oder unvollständig"},
    {translation, u"des", 0, "", ut_key_error_corrupt_title,
     "Datenträger beschädigt oder unvollständig"},
    {translation, u"ENU", 0, "", ut_key_error_corrupt_title, "Media damaged"},
    {translation, u"ENU", 0, "", ut_key_error_corrupt_or_incomplete_media,
     "The file \"missing_arg\" is incomplete, corrupt, or missing additional part files.\n"},
    {"text verify_title Medien werden geprueft", u"DEU", 0, "", ut_key_verify_title,
     "Medien werden geprueft"},
    {"text verify_title", u"DEU", 0, "", ut_key_verify_title, ""},
    {"text verify_title {two  spaces\nand a line}", u"DEU", 0, "", ut_key_verify_title,
     "two  spaces\nand a line"},
    {"text verify_title one\ntext VERIFY_TITLE two", u"DEU", 0, "", ut_key_verify_title, "two"},
    {"text verify_title $langid", u"FRA", 0, "", ut_key_verify_title, "FRA"},
    {"text {} empty key", u"ENU", 0, "", u"", "empty key"},
    {"text", u"ENU", 1, "ERROR SCF: Too few arguments specified for text command.<nl>",
     ut_key_verify_title, "Verifying Media"},
    // Texts set before an error stay; the script stops at it.
    {"text verify_title one\nfoo\ntext verify_title two", u"ENU", 1,
     "ERROR SCF: Unknown command \"foo\".<nl>", ut_key_verify_title, "one"},
    {"text verify_title one; exit 3; text verify_title two", u"ENU", 0, "", ut_key_verify_title,
     "one"},
    {"out {a\nb}; text verify_title x", u"ENU", 0, "a<nl>b<>", ut_key_verify_title, "x"},
    {"err oops; err again", u"ENU", 2, "oops<>again<>", ut_key_verify_title, "Verifying Media"},
    {"text verify_title {unclosed", u"ENU", 1, "ERROR SCF: Unmatched open brace.<nl>",
     ut_key_verify_title, "Verifying Media"},
    // Invalid UTF-8 becomes U+FFFF, one per bad byte.
    {"text verify_title \xff\xfe", u"ENU", 0, "", ut_key_verify_title, "\xef\xbf\xbf\xef\xbf\xbf"},
    {"\xff", u"ENU", 1, "ERROR SCF: Unknown command \"\xef\xbf\xbf\".<nl>", ut_key_verify_title,
     "Verifying Media"},
};

class Script : public testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override { UserTextTestRestart(); }
};

TEST_P(Script, SetsTexts) {
    const ScriptCase& c = GetParam();
    RecordingOut out;
    // The length is taken with strlen, so the terminating zero is not part of the script data.
    EXPECT_EQ(UserTextAddData(&out, c.language, c.script, u32(std::strlen(c.script))), c.errors);
    EXPECT_EQ(out.written, c.written);
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, c.key)), c.text);
}

// GoogleTest finds this overload through the argument's namespace and prints the script itself
// when a case fails, instead of the bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.script; }

INSTANTIATE_TEST_SUITE_P(Cases, Script, testing::ValuesIn(script_cases));

TEST_F(UserTextTable, TranslationFillsInsertions) {
    EXPECT_EQ(UserTextAddData(nullptr, u"DEU", translation, sizeof(translation) - 1), 0);
    kv_mp_c pool;
    EXPECT_EQ(
        narrow(UserTextGet1(pool, ut_key_error_corrupt_or_incomplete_media, u"D:\\setup.exe")),
        "Die Datei \"D:\\setup.exe\" ist unvollständig.");
}

TEST_F(UserTextTable, NullDataIsAnEmptyScript) {
    RecordingOut out;
    EXPECT_EQ(UserTextAddData(&out, u"ENU", nullptr, 0), 0);
    // The length that comes with a null pointer must be ignored; reading 100 bytes from it would
    // crash.
    EXPECT_EQ(UserTextAddData(&out, u"ENU", nullptr, 100), 0);
    EXPECT_EQ(out.written, "");
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_verify_title)), "Verifying Media");
}

TEST_F(UserTextTable, DataEndsAtLengthOrZeroByte) {
    // The zero byte in the middle separates two complete commands, so a reader that ran past it
    // would set the text to "other".
    const char data[] = "text verify_title abcdef\0text verify_title other";
    // The command up to and including the space before the text takes 18 bytes, so a length of 21
    // leaves "abc" of "abcdef".
    EXPECT_EQ(UserTextAddData(nullptr, u"ENU", data, 21), 0);
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_verify_title)), "abc");
    // Here the length covers the whole array, and the zero byte ends the script instead, after
    // "abcdef".
    EXPECT_EQ(UserTextAddData(nullptr, u"ENU", data, sizeof(data) - 1), 0);
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_verify_title)), "abcdef");
}

TEST_F(UserTextTable, ErrorsAreCountedWithoutSink) {
    // The failed text command stops the script before err x runs, so the count is 1 and not 2.
    const char script[] = "text\nerr x";
    EXPECT_EQ(UserTextAddData(nullptr, u"ENU", script, sizeof(script) - 1), 1);
    // An err command counts as an error but does not stop the script, so both are counted.
    const char two[] = "err x; err y";
    EXPECT_EQ(UserTextAddData(nullptr, u"ENU", two, sizeof(two) - 1), 2);
}

}  // namespace
