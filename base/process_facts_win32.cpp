#include <windows.h>

#include "base/process_facts_platform.h"
#include "base/str.h"
#include "base/win32/boundary.h"

namespace {

// For calls that return the units stored, or the units needed with the terminator when the
// buffer is too small, or 0 on failure.
u32 answer(DWORD n, u32 capacity) { return n < capacity ? n : capacity; }

}  // namespace

// GetModuleFileNameW cuts a long name to the buffer and returns the capacity.
u32 system_module_path(char16_t* buffer, u32 capacity) {
    return answer(GetModuleFileNameW(nullptr, wide(buffer), capacity), capacity);
}

u32 system_current_directory(char16_t* buffer, u32 capacity) {
    return answer(GetCurrentDirectoryW(capacity, wide(buffer)), capacity);
}

u32 system_drive_directory(char16_t drive, char16_t* buffer, u32 capacity) {
    const wchar_t relative[] = {wchar_t(drive), L':', L'.', 0};
    return answer(GetFullPathNameW(relative, capacity, wide(buffer), nullptr), capacity);
}

u32 system_computer_name(char16_t* buffer, u32 capacity) {
    DWORD size = capacity;
    if (GetComputerNameW(wide(buffer), &size)) return size;
    return GetLastError() == ERROR_BUFFER_OVERFLOW ? capacity : 0;
}

void system_environment(environment_use_fn use, void* context) {
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return;
    use(utf16(block), context);
    FreeEnvironmentStringsW(block);
}
