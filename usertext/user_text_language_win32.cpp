// The user's language is the three-letter code that the regional settings keep in the current
// user's registry hive.
#include <windows.h>

#include "base/pool.h"
#include "base/str.h"
#include "usertext/user_text_platform.h"

namespace {

bool read_value(HKEY key, char16_t* buffer, u32 capacity) {
    const wchar_t* const name = L"sLanguage";
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The stored value need not end in a terminator: room for one more unit.
    kv_mp_c pool;
    auto* data = static_cast<BYTE*>(pool.alloc(size + sizeof(char16_t)));
    if (data == nullptr) return false;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    str::copy_n(buffer, capacity, reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
    return true;
}

}  // namespace

bool UserTextLanguageRead(char16_t* buffer, u32 capacity) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    const bool found = read_value(key, buffer, capacity);
    RegCloseKey(key);
    return found;
}
