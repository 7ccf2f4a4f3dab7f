/*
 * Checks how an argument list is joined into one command line: which arguments get quotes, how
 * backslashes and quotes are escaped, and what an empty list or a failed allocation gives.
 */
#include "process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_alloc.h"

namespace {

std::u16string line_of(std::vector<const char16_t*> args) {
    // The builder takes no count; the null pointer ends the list.
    args.push_back(nullptr);
    TestAlloc allocator;
    const char16_t* line = build_command_line(allocator, args.data());
    EXPECT_EQ(allocator.calls, 1u);
    // The marker keeps a null result apart from the empty line that an empty list gives.
    return line != nullptr ? std::u16string(line) : u"<null>";
}

TEST(CommandLine, QuotesAsTheChildParsesIt) {
    // Backslashes double only before a quote: the two in the last argument become four, and a
    // fifth escapes the quote itself.
    EXPECT_EQ(line_of({u"C:\\a b\\x.exe", u"abc", u"a\"b", u"", u"c:\\dir\\", u"a\\\\\"b"}),
              u"\"C:\\a b\\x.exe\" abc a\\\"b \"\" c:\\dir\\ a\\\\\\\\\\\"b");
    struct {
        std::vector<const char16_t*> args;
        const char16_t* line;
    } const cases[] = {
        {{u"x.exe", u"C:\\my dir\\"}, u"\"x.exe\" \"C:\\my dir\\\\\""},
        // The run time's parser splits at tabs as at spaces; line breaks are enclosed as well.
        {{u"x.exe", u"tab\tin"}, u"\"x.exe\" \"tab\tin\""},
        {{u"x.exe", u"new\nline", u"v\vt"}, u"\"x.exe\" \"new\nline\" \"v\vt\""},
        {{u"x.exe", u"t\tb\\"}, u"\"x.exe\" \"t\tb\\\\\""},
        {{u"x.exe", u"a\\b\\"}, u"\"x.exe\" a\\b\\"},
        {{u"x.exe", u"\\\"", u"b c"}, u"\"x.exe\" \\\\\\\" \"b c\""},
        {{u"x.exe", nullptr}, u"\"x.exe\""},
        {{u""}, u"\"\""},
        {{}, u""},
        // Units that are no valid UTF-16 pass unchanged.
        {{u"x", u"\xD800z"}, u"\"x\" \xD800z"},
    };
    for (const auto& c : cases) EXPECT_EQ(line_of(c.args), c.line);
}

TEST(CommandLine, NullWhenTheAllocatorFails) {
    const char16_t* args[] = {u"a", nullptr};
    TestAlloc failing(0);
    EXPECT_EQ(build_command_line(failing, args), nullptr);
}

}  // namespace
