#include "launcher/launcher_system_win32.h"

#include <windows.h>

#include "base/dir_list.h"
#include "base/str.h"
#include "base/win32/boundary.h"
#include "isofs/open_media.h"

namespace {

// The shell exports IsUserAnAdmin by this ordinal on every version that has it.
constexpr WORD is_user_an_admin_ordinal = 680;
constexpr wchar_t shell_library[] = L"\\shell32.dll";

using is_user_an_admin_fn = BOOL(WINAPI*)();

}  // namespace

// Loaded by full path from the system folder, so that no shell32.dll beside the launcher is
// taken. Without the function the user counts as no administrator.
bool LauncherSystemWin32::is_user_admin() {
    wchar_t path[MAX_PATH];
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + ARRAYSIZE(shell_library) > MAX_PATH) return false;
    str::copy(utf16(path + folder), MAX_PATH - folder, utf16(shell_library));
    HMODULE shell = LoadLibraryW(path);
    if (shell == nullptr) return false;
    const auto is_user_an_admin =
        system_entry<is_user_an_admin_fn>(shell, MAKEINTRESOURCEA(is_user_an_admin_ordinal));
    const bool admin = is_user_an_admin != nullptr && is_user_an_admin() != FALSE;
    FreeLibrary(shell);
    return admin;
}

// No console to ask a password on.
err_t LauncherSystemWin32::open_media(const char16_t* path, SeVolume** media) {
    return OpenMedia(path, handle_invalid, handle_invalid, media);
}

err_t LauncherSystemWin32::create_process_launcher(ProcessLauncher** launcher) {
    return CreateProcessLauncher(launcher);
}

void LauncherSystemWin32::message_box(const char16_t* caption, const char16_t* text) {
    MessageBoxW(GetDesktopWindow(), wide(str::or_empty(text)), wide(str::or_empty(caption)),
                MB_OK | MB_ICONWARNING);
}

err_t LauncherSystemWin32::delete_tree(const char16_t* path) { return ::delete_tree(path); }
