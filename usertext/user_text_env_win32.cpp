#include <windows.h>

#include "base/win32/boundary.h"
#include "usertext/user_text.h"
#include "usertext/user_text_platform.h"

char16_t* UserTextTestModeVariable(malloc_i& allocator) {
    const auto* name = wide(ut_test_mode_variable);
    // With no buffer the call returns the units the value needs with its terminator.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return nullptr;
    auto* value = static_cast<char16_t*>(allocator.alloc(needed * sizeof(char16_t)));
    if (value == nullptr) return nullptr;
    // A value that grew in between is not read.
    const DWORD length = GetEnvironmentVariableW(name, wide(value), needed);
    return length < needed ? value : nullptr;
}
