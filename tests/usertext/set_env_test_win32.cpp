/*
 * Widens the name and value and passes them to the Windows call, where a null value deletes the
 * variable.
 */
#include <windows.h>

#include <string>

#include "tests/usertext/set_env.h"

namespace {

// Each char becomes one wchar_t without decoding, so only ASCII comes through unchanged.
std::wstring wide(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }

}  // namespace

void set_env(const char* name, const char* value) {
    SetEnvironmentVariableW(wide(name).c_str(), value != nullptr ? wide(value).c_str() : nullptr);
}
