/*
 * Feeds single texts to UtOutWriteText and compares the pieces it writes with the string collected
 * by RecordingOut, where <nl> marks a piece that ends a line and <> one that does not.
 */
#include <gtest/gtest.h>

#include "tests/usertext/ut_test.h"

namespace {

struct WriteCase {
    const char16_t* text;
    const char* written;
};

// An empty or null text still causes one write, of an empty unfinished piece. A text ending in a
// line feed adds no such piece after it: "a\n" gives a<nl> and not a<nl><>.
constexpr WriteCase write_cases[] = {
    {u"", "<>"},
    {nullptr, "<>"},
    {u"a", "a<>"},
    {u"a\nb", "a<nl>b<>"},
    {u"a\r\nb", "a<nl>b<>"},
    {u"a\n", "a<nl>"},
    {u"\n\n", "<nl><nl>"},
    {u"\r\n", "<nl>"},
    // One carriage return goes, and only in front of a line feed.
    {u"a\r\r\nb\r", "a\r<nl>b\r<>"},
    {u"a\rb", "a\rb<>"},
};

class WriteText : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteText, CutsIntoLines) {
    RecordingOut out;
    UtOutWriteText(&out, GetParam().text);
    EXPECT_EQ(out.written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Texts, WriteText, testing::ValuesIn(write_cases));

}  // namespace
