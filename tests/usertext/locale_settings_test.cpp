#include "usertext/locale_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/usertext/set_env.h"
#include "tests/usertext/ut_test.h"

namespace {

// Regional settings as a test states them; null texts and a negative mode are unknown. Like
// GetLocaleInfoW, a text that does not fit the buffer with its terminator fails.
struct Regional {
    const char16_t* sign;
    // In the rows below, modes 0, 2, 3 and 4 give "(5)", "- 5", "5-" and "5 -" with the sign in
    // place of the minus. With any other mode there the format is "-5", whatever the sign.
    i32 mode;
    const char16_t* thousands;
    const char16_t* grouping;
    const char16_t* decimal;
    const char16_t* time;
};

class FakeQuery final : public LocaleQuery {
public:
    explicit FakeQuery(const Regional& regional) : regional_(regional) {}

    bool Text(u32 setting, char16_t* buffer, u32 capacity) override {
        const char16_t* value = text_of(setting);
        // The terminator needs room as well, so a text exactly as long as the capacity fails. The
        // buffer is left untouched then.
        if (value == nullptr || str::len(value) + 1 > capacity) return false;
        str::copy(buffer, capacity, value);
        return true;
    }

    bool Number(u32 setting, u32* value) override {
        // Only the negative mode is a number here. A refused call leaves the caller's value as it
        // was.
        if (setting != locale_info::negative_number_mode || regional_.mode < 0) return false;
        *value = u32(regional_.mode);
        return true;
    }

private:
    const char16_t* text_of(u32 setting) const {
        switch (setting) {
            case locale_info::negative_sign:
                return regional_.sign;
            case locale_info::thousands_separator:
                return regional_.thousands;
            case locale_info::grouping:
                return regional_.grouping;
            case locale_info::decimal:
                return regional_.decimal;
            case locale_info::time_separator:
                return regional_.time;
            default:
                return nullptr;
        }
    }

    // Held by reference, so the settings must outlive the query. The tests keep both in the same
    // scope or use the parameter.
    const Regional& regional_;
};

// The settings and the texts of the keys afterwards; the negative format is shown with the
// insertion 5.
struct LocaleCase {
    Regional regional;
    const char* negative_five;
    const char* thousands;
    const char* grouping;
    const char* decimal;
    const char* time;
};

// 24 + 25 = 49 units, the longest text that still fits, while the one below has 50 and is refused
// as unknown. Both must be defined before the table, whose rows keep pointers into them.
const std::u16string grouping_49 = std::u16string(24, u'3') + std::u16string(25, u'0');
const std::u16string text_50(50, u'x');

const LocaleCase locale_cases[] = {
    {{nullptr, -1, nullptr, nullptr, nullptr, nullptr}, "-5", ",", "3;0", ".", ":"},
    {{u"-", 0, nullptr, nullptr, nullptr, nullptr}, "(5)", ",", "3;0", ".", ":"},
    {{u"~", 1, nullptr, nullptr, nullptr, nullptr}, "-5", ",", "3;0", ".", ":"},
    {{u"~", 2, nullptr, nullptr, nullptr, nullptr}, "~ 5", ",", "3;0", ".", ":"},
    {{u"-", 3, nullptr, nullptr, nullptr, nullptr}, "5-", ",", "3;0", ".", ":"},
    {{u"-", 4, nullptr, nullptr, nullptr, nullptr}, "5 -", ",", "3;0", ".", ":"},
    {{nullptr, 4, nullptr, nullptr, nullptr, nullptr}, "5 -", ",", "3;0", ".", ":"},
    {{u"~~", 2, nullptr, nullptr, nullptr, nullptr}, "~ 5", ",", "3;0", ".", ":"},
    {{u"~", 5, nullptr, nullptr, nullptr, nullptr}, "-5", ",", "3;0", ".", ":"},
    {{u"-", -1, u"'x", u"3;2;0", u",,", u"."}, "-5", "'", "3;2;0", ",", "."},
    {{u"-", -1, u"\U0001D11E,", nullptr, u"", nullptr}, "-5", "\U0001D11E", "3;0", "", ":"},
    {{u"-", -1, nullptr, grouping_49.c_str(), nullptr, nullptr},
     "-5",
     ",",
     "333333333333333333333333"
     "0000000000000000000000000",
     ".",
     ":"},
    {{text_50.c_str(), 2, text_50.c_str(), text_50.c_str(), text_50.c_str(), text_50.c_str()},
     "- 5",
     ",",
     "3;0",
     ".",
     ":"},
};

class RegionalSettings : public testing::TestWithParam<LocaleCase> {
protected:
    // Without the restart, a key set by one row would still be there for the next, and a default
    // could not be told from a leftover.
    void SetUp() override { UserTextTestRestart(); }
};

TEST_P(RegionalSettings, AreStoredUnderLocaleKeys) {
    const LocaleCase& c = GetParam();
    FakeQuery query(c.regional);
    LocaleInitFrom(query);
    kv_mp_c pool;
    // The stored format has a place for the number, so it is read with "5" inserted.
    EXPECT_EQ(narrow(UserTextGet1(pool, ut_key_locale_neg_format, u"5")), c.negative_five);
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_locale_thous_sep)), c.thousands);
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_locale_thous_grouping)), c.grouping);
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_locale_decimal)), c.decimal);
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_locale_time_sep)), c.time);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionalSettings, testing::ValuesIn(locale_cases));

TEST(RegionalSettingsTestMode, AreStoredWithTheirKeys) {
    // Set ahead of the restart, so that the restarted texts run in test mode, where the key in
    // parentheses precedes each text.
    set_env("TARVIK_USERTEXTTESTMODE", "1");
    UserTextTestRestart();
    const Regional regional{u"-", 0, nullptr, nullptr, u",", nullptr};
    FakeQuery query(regional);
    LocaleInitFrom(query);
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_locale_decimal)), "(locale_decimal) ,");
    EXPECT_EQ(narrow(UserTextGet1(pool, ut_key_locale_neg_format, u"5")),
              "(locale_neg_format) (5)");
    // Cleared and restarted once more, or the tests that follow would see keys in their texts.
    set_env("TARVIK_USERTEXTTESTMODE", nullptr);
    UserTextTestRestart();
}

// Texts can refer to the regional settings, and a script can still replace them.
TEST(RegionalSettingsInTexts, AreReferencedAndReplaceable) {
    UserTextTestRestart();
    const Regional regional{nullptr, -1, nullptr, nullptr, u",", nullptr};
    FakeQuery query(regional);
    LocaleInitFrom(query);
    // The reference is resolved when the text is read, not when it is set: price is stored once
    // and gives 3,50 now and 3.50 after the script has replaced the decimal.
    UserTextSet(u"price", u"3%(locale_decimal)50");
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, u"price")), "3,50");
    const char script[] = "text locale_decimal .";
    // The size leaves out the literal's terminator, which is not part of the script.
    EXPECT_EQ(UserTextAddData(nullptr, u"ENU", script, sizeof(script) - 1), 0);
    EXPECT_EQ(narrow(UserTextGet(pool, u"price")), "3.50");
}

}  // namespace
