#include <shlobj.h>
#include <windows.h>

#include "base/known_folder.h"
#include "base/registry_win32.h"
#include "base/win32/boundary.h"

namespace {

constexpr u32 capacity = known_folder_source_i::source_capacity;

class system_source_c final : public known_folder_source_i {
public:
    void windows_directory(char16_t* buffer) override {
        // A result of the capacity or more is the size needed, not a length written, so the buffer
        // is emptied.
        if (GetWindowsDirectoryW(wide(buffer), capacity) >= capacity) buffer[0] = 0;
    }

    void shell_folder(u32 csidl, char16_t* buffer) override {
        if (SHGetFolderPathW(nullptr, int(csidl | CSIDL_FLAG_CREATE), nullptr, SHGFP_TYPE_CURRENT,
                             wide(buffer)) != S_OK)
            buffer[0] = 0;
    }

    void registry_text(registry_root_t root, const char16_t* key, const char16_t* value,
                       char16_t* buffer) override {
        registry_read_text(
            root == registry_root_t::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key,
            value, buffer, capacity);
    }

    u32 environment(const char16_t* name, char16_t* buffer) override {
        const DWORD n = GetEnvironmentVariableW(wide(name), wide(buffer), capacity);
        return n < capacity ? n : capacity;
    }
};

system_source_c system_source;

}  // namespace

known_folder_source_i& system_folder_source() { return system_source; }
