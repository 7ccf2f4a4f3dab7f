#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/usertext/ut_test.h"
#include "usertext/user_text_platform.h"

namespace {

// Writes sLanguage of the prefix's current user and puts the original back afterwards.
class RegistryLanguage : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, nullptr, 0,
                                  KEY_READ | KEY_WRITE, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        had_value_ =
            RegQueryValueExW(key_, L"sLanguage", nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (!had_value_) return;
        saved_.resize(size);
        RegQueryValueExW(key_, L"sLanguage", nullptr, &type_, saved_.data(), &size);
    }
    void TearDown() override {
        if (had_value_)
            RegSetValueExW(key_, L"sLanguage", 0, type_, saved_.data(), DWORD(saved_.size()));
        else
            RegDeleteValueW(key_, L"sLanguage");
        RegCloseKey(key_);
    }
    void Store(DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, L"sLanguage", 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void StoreText(DWORD type, const std::wstring& text, bool with_terminator = true) {
        Store(type, text.c_str(),
              DWORD((text.size() + (with_terminator ? 1 : 0)) * sizeof(wchar_t)));
    }
    static std::string read() {
        char16_t buffer[ut_language_units];
        return UserTextLanguageRead(buffer, ut_language_units) ? narrow(buffer) : "(none)";
    }

    HKEY key_ = nullptr;
    bool had_value_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> saved_;
};

TEST_F(RegistryLanguage, StringValuesAreTaken) {
    StoreText(REG_SZ, L"DEU");
    EXPECT_EQ(read(), "DEU");
    StoreText(REG_EXPAND_SZ, L"FRA");
    EXPECT_EQ(read(), "FRA");
    // The registry stores a string as it is given, even without a terminator, so the reader has to
    // end the text itself.
    StoreText(REG_SZ, L"ITA", false);
    EXPECT_EQ(read(), "ITA");
    // A text that is too long is cut to 99 characters, not refused.
    StoreText(REG_SZ, std::wstring(150, L'A'));
    EXPECT_EQ(read(), std::string(99, 'A'));
}

TEST_F(RegistryLanguage, OtherTypesAndAbsenceGiveNone) {
    const DWORD number = 7;
    // A number is no language text, even though the value exists.
    Store(REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(read(), "(none)");
    RegDeleteValueW(key_, L"sLanguage");
    EXPECT_EQ(read(), "(none)");
}

}  // namespace
