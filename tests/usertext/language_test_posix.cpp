#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/usertext/set_env.h"
#include "tests/usertext/ut_test.h"
#include "usertext/posix_locale.h"
#include "usertext/user_text_platform.h"

namespace {

struct CodeCase {
    const char* locale;
    const char* code;  // null: none
};

// The encoding behind a dot and the modifier behind an @ are ignored where the language is known,
// and case does not count. An unknown territory falls back to the language: de_XX gives DEU as de
// does. The language must have two letters, so "d" and "deu_DE" give none.
constexpr CodeCase code_cases[] = {
    {"de_DE.UTF-8", "DEU"}, {"de_CH.UTF-8", "DES"}, {"de", "DEU"},
    {"de_XX", "DEU"},       {"DE_ch", "DES"},       {"de_AT@euro", "DEA"},
    {"en_US.UTF-8", "ENU"}, {"en_GB", "ENG"},       {"fr_CA.ISO-8859-1", "FRC"},
    {"pt", "PTG"},          {"pt_BR", "PTB"},       {"zh_TW.UTF-8", "CHT"},
    {"zh_CN", "CHS"},       {"ja_JP.eucJP", "JPN"}, {"sr_RS@latin", nullptr},
    {"C", nullptr},         {"C.UTF-8", nullptr},   {"POSIX", nullptr},
    {"", nullptr},          {"d", nullptr},         {"deu_DE", nullptr},
};

TEST(PosixLanguageCode, MapsLanguageAndTerritory) {
    for (const CodeCase& c : code_cases) {
        const char16_t* code = posix_language_code(c.locale);
        if (c.code == nullptr)
            EXPECT_EQ(code, nullptr) << c.locale;
        else
            EXPECT_EQ(code != nullptr ? narrow(code) : "(none)", c.code) << c.locale;
    }
}

class LanguageVariables : public testing::Test {
protected:
    static constexpr const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (u32 i = 0; i < 3; ++i) {
            const char* value = std::getenv(names[i]);
            // Copied, because the pointer from getenv may no longer hold once the variable is
            // changed. Whether it was set is kept apart, since a variable can be set and empty.
            saved_[i] = value != nullptr ? value : "";
            was_set_[i] = value != nullptr;
        }
    }
    void TearDown() override {
        for (u32 i = 0; i < 3; ++i) set_env(names[i], was_set_[i] ? saved_[i].c_str() : nullptr);
    }
    // A null argument removes the variable, while "" sets it to an empty text.
    static std::string read(const char* all, const char* messages, const char* lang) {
        set_env("LC_ALL", all);
        set_env("LC_MESSAGES", messages);
        set_env("LANG", lang);
        char16_t buffer[ut_language_units];
        return UserTextLanguageRead(buffer, ut_language_units) ? narrow(buffer) : "(none)";
    }

private:
    std::string saved_[3];
    bool was_set_[3] = {};
};

TEST_F(LanguageVariables, FirstSetVariableDecides) {
    EXPECT_EQ(read("de_DE.UTF-8", "fr_FR", "it_IT"), "DEU");
    // An empty LC_ALL counts as not set, so the next variable decides.
    EXPECT_EQ(read("", "fr_FR", "it_IT"), "FRA");
    EXPECT_EQ(read(nullptr, nullptr, "it_IT"), "ITA");
    // "C" is a set value and ends the search: LANG is not asked, although it names a known
    // language.
    EXPECT_EQ(read(nullptr, "C", "it_IT"), "(none)");
    EXPECT_EQ(read(nullptr, nullptr, nullptr), "(none)");
}

}  // namespace
