// Helpers of the user-text tests: text conversions, a recording UtOut, and a fixture that starts
// every test with the table as static initialisation leaves it before the regional settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/str.h"
#include "usertext/user_text.h"
#include "usertext/ut_out.h"

inline std::u16string widen(const std::string& utf8) {
    std::u16string wide(str::convert(nullptr, 0, utf8.c_str(), u32(utf8.size())), u'\0');
    str::convert(wide.data(), u32(wide.size()) + 1, utf8.c_str(), u32(utf8.size()));
    return wide;
}

inline std::string narrow(const char16_t* wide) {
    std::string utf8(str::convert(nullptr, 0, wide, all_units), '\0');
    str::convert(utf8.data(), u32(utf8.size()) + 1, wide, all_units);
    return utf8;
}

// Every piece followed by "<nl>" when written with a line end, by "<>" otherwise.
class RecordingOut final : public UtOut {
public:
    int Write(const char16_t* text, bool line_end) override {
        written += narrow(text);
        written += line_end ? "<nl>" : "<>";
        return 0;
    }

    std::string written;
};

class UserTextTable : public testing::Test {
protected:
    void SetUp() override { UserTextTestRestart(); }
};
