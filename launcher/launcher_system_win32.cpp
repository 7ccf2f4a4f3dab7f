#include "launcher/launcher_system_win32.h"

#include <windows.h>

#include "base/str.h"

namespace {

constexpr u32 path_capacity = 300;

// The module's file name, accepted with 1 to 299 characters.
const char16_t* module_path(malloc_i& allocator) {
    wchar_t path[path_capacity];
    const DWORD n = GetModuleFileNameW(nullptr, path, path_capacity);
    if (n == 0 || n >= path_capacity) return nullptr;
    return str::dup(allocator, reinterpret_cast<const char16_t*>(path), n);
}

}  // namespace

const char16_t* LauncherSystemWin32::exe_path(malloc_i& allocator) {
    return module_path(allocator);
}

const char16_t* LauncherSystemWin32::exe_base_name(malloc_i& allocator) {
    const char16_t* path = module_path(allocator);
    if (path == nullptr) return u"_";
    const char16_t* slash = str::find_last_unit(path, all_units, u'\\');
    const char16_t* name = slash != nullptr ? slash + 1 : path;
    const char16_t* dot = str::find_last_unit(name, all_units, u'.');
    const u32 length = dot != nullptr && dot != name ? u32(dot - name) : str::len(name);
    return length == 0 ? u"_" : str::dup(allocator, name, length);
}

const char16_t* LauncherSystemWin32::temp_folder(malloc_i& allocator) {
    wchar_t folder[path_capacity];
    const DWORD n = GetEnvironmentVariableW(L"TEMP", folder, path_capacity);
    if (n == 0 || n >= path_capacity) return u"C:\\.<|>.";
    return str::dup(allocator, reinterpret_cast<const char16_t*>(folder), n);
}

// No image reader is registered in this build, so no image can be recognised.
err_t LauncherSystemWin32::open_media(const char16_t*) { return err::bad_format; }

void LauncherSystemWin32::message_box(const char16_t* caption, const char16_t* text) {
    MessageBoxW(GetDesktopWindow(), reinterpret_cast<const wchar_t*>(str::or_empty(text)),
                reinterpret_cast<const wchar_t*>(str::or_empty(caption)), MB_OK | MB_ICONWARNING);
}

// The flow has not created the directory yet when it gets here: removing an empty or missing
// directory is all there is to do.
err_t LauncherSystemWin32::delete_tree(const char16_t* path) {
    if (RemoveDirectoryW(reinterpret_cast<const wchar_t*>(path))) return err::success;
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? err::success : e;
}
