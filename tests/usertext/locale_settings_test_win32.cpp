/*
 * Asks the user's locale for a few settings and checks success, text length and number range
 * rather than exact values, because most of these depend on the regional settings of the machine
 * running the test.
 */
#include <gtest/gtest.h>

#include "tests/usertext/ut_test.h"
#include "usertext/locale_settings.h"

namespace {

TEST(Win32UserLocale, AnswersTheQueries) {
    LocaleQuery& query = LocaleUserQuery();
    char16_t buffer[locale_value_units];
    ASSERT_TRUE(query.Text(locale_info::decimal, buffer, locale_value_units));
    EXPECT_EQ(str::len(buffer), 1u);
    // No room for the terminator: the query fails.
    EXPECT_FALSE(query.Text(locale_info::decimal, buffer, 1));
    EXPECT_TRUE(query.Text(locale_info::grouping, buffer, locale_value_units));
    EXPECT_TRUE(query.Text(locale_info::time_separator, buffer, locale_value_units));
    u32 mode = 99;
    // The 99 stored beforehand lies outside the accepted range, so a query that reported success
    // without storing a number would fail the check below.
    ASSERT_TRUE(query.Number(locale_info::negative_number_mode, &mode));
    EXPECT_LE(mode, 4u);
}

}  // namespace
