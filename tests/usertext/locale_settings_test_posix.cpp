#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/usertext/set_env.h"
#include "tests/usertext/ut_test.h"
#include "usertext/locale_settings.h"
#include "usertext/posix_locale.h"

namespace {

struct ConversionCase {
    const char* input;
    // Units the converter may use, terminator included. It must not exceed the size of the buffer
    // in run().
    u32 capacity;
    const char* expected;  // null: no value
};

std::optional<std::string> run(bool (*convert)(const char*, char16_t*, u32),
                               const ConversionCase& c) {
    char16_t buffer[locale_value_units];
    if (!convert(c.input, buffer, c.capacity)) return std::nullopt;
    return narrow(buffer);
}

constexpr ConversionCase grouping_cases[] = {
    {"\3", 50, "3;0"},     {"\3\2", 50, "3;2;0"},       {"\3\x7f", 50, "3"},
    {"\3\xff", 50, "3"},   {"\4\3\2\x7f", 50, "4;3;2"}, {"", 50, nullptr},
    {"\x7f", 50, nullptr}, {"\xff", 50, nullptr},       {"\3", 4, "3;0"},
    {"\3", 3, nullptr},    {nullptr, 50, nullptr},
};

TEST(PosixGrouping, IsWrittenAsWindowsWritesIt) {
    for (const ConversionCase& c : grouping_cases) {
        const std::optional<std::string> result = run(posix_grouping_text, c);
        if (c.expected == nullptr)
            EXPECT_FALSE(result.has_value()) << *result;
        else
            EXPECT_EQ(result.value_or("(none)"), c.expected);
    }
}

// The separator is the first character behind the hour, so "%-H h %M" gives a space and the three
// UTF-8 bytes behind %H stay one character. Flags and the O modifier are skipped, and %T, %r and
// %R count as times with colons. With nothing between hour and minute, or no hour at all, there is
// no value.
constexpr ConversionCase time_cases[] = {
    {"%H:%M:%S", 50, ":"},
    {"%T", 50, ":"},
    {"%r", 50, ":"},
    {"%R", 50, ":"},
    {"%Z %I.%M.%S %p", 50, "."},
    {"%OH:%OM:%OS", 50, ":"},
    {"%-H h %M", 50, " "},
    {"%H\xe9\xbb\x9e%M\xe5\x88\x86", 50, "\xe9\xbb\x9e"},
    {"%l:%M", 1, nullptr},
    {"%p", 50, nullptr},
    {"%H%M", 50, nullptr},
    {"%H", 50, nullptr},
    {"%", 50, nullptr},
    {"", 50, nullptr},
    {nullptr, 50, nullptr},
};

TEST(PosixTimeFormat, GivesTheSeparatorBehindTheHour) {
    for (const ConversionCase& c : time_cases) {
        const std::optional<std::string> result = run(posix_time_separator, c);
        if (c.expected == nullptr)
            EXPECT_FALSE(result.has_value()) << c.input;
        else
            EXPECT_EQ(result.value_or("(none)"), c.expected) << c.input;
    }
}

// The C locale names a decimal point and a time format, and no grouping, thousands separator or
// negative sign, which then keep their defaults.
TEST(PosixUserLocale, CLocaleKnowsDecimalAndTimeOnly) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before LC_ALL changes, as the pointer from getenv may not survive that. The null
    // check is used again at the end, to remove a variable that was not set.
    const std::string saved_value = saved != nullptr ? saved : "";
    set_env("LC_ALL", "C");
    LocaleQuery& query = LocaleUserQuery();
    char16_t buffer[locale_value_units];
    ASSERT_TRUE(query.Text(locale_info::decimal, buffer, locale_value_units));
    EXPECT_EQ(narrow(buffer), ".");
    // A capacity of 1 holds just the terminator, so even "." does not fit.
    EXPECT_FALSE(query.Text(locale_info::decimal, buffer, 1));
    ASSERT_TRUE(query.Text(locale_info::time_separator, buffer, locale_value_units));
    EXPECT_EQ(narrow(buffer), ":");
    EXPECT_FALSE(query.Text(locale_info::thousands_separator, buffer, locale_value_units));
    EXPECT_FALSE(query.Text(locale_info::grouping, buffer, locale_value_units));
    EXPECT_FALSE(query.Text(locale_info::negative_sign, buffer, locale_value_units));
    // Starts at a value that no call here sets, to show that a refused query leaves it alone.
    u32 mode = 7;
    EXPECT_FALSE(query.Number(locale_info::negative_number_mode, &mode));
    EXPECT_EQ(mode, 7u);
    set_env("LC_ALL", saved != nullptr ? saved_value.c_str() : nullptr);
}

// A locale name that the system does not have leaves every setting unknown.
TEST(PosixUserLocale, UnknownLocaleKnowsNothing) {
    const char* saved = std::getenv("LC_ALL");
    const std::string saved_value = saved != nullptr ? saved : "";
    set_env("LC_ALL", "xx_NOWHERE.UTF-8");
    char16_t buffer[locale_value_units];
    // The decimal is asked for because the C locale would answer it: a silent fallback to that
    // locale would fail here.
    EXPECT_FALSE(LocaleUserQuery().Text(locale_info::decimal, buffer, locale_value_units));
    set_env("LC_ALL", saved != nullptr ? saved_value.c_str() : nullptr);
}

}  // namespace
