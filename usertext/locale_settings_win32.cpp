#include <windows.h>

#include "base/win32/boundary.h"
#include "usertext/locale_settings.h"

namespace {

class UserLocaleQuery final : public LocaleQuery {
public:
    // GetLocaleInfoW returns 0 when it fails, also when the buffer is too small; with a capacity
    // of 0 it would only measure.
    bool Text(u32 setting, char16_t* buffer, u32 capacity) override {
        return capacity != 0 &&
               GetLocaleInfoW(LOCALE_USER_DEFAULT, setting, wide(buffer), int(capacity)) != 0;
    }

    // LOCALE_RETURN_NUMBER stores the value as a DWORD in the buffer, whose size counts in units.
    bool Number(u32 setting, u32* value) override {
        DWORD number = 0;
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, setting | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<wchar_t*>(&number),
                           sizeof(number) / sizeof(wchar_t)) == 0)
            return false;
        *value = number;
        return true;
    }
};

constinit UserLocaleQuery user_query;

}  // namespace

LocaleQuery& LocaleUserQuery() { return user_query; }
