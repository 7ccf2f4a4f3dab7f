#include "launcher/launcher_system_win32.h"

#include <windows.h>

#include "base/dir_list.h"
#include "base/str.h"

// No image reader is registered in this build, so no image can be recognised.
err_t LauncherSystemWin32::open_media(const char16_t*) { return err::bad_format; }

void LauncherSystemWin32::message_box(const char16_t* caption, const char16_t* text) {
    MessageBoxW(GetDesktopWindow(), reinterpret_cast<const wchar_t*>(str::or_empty(text)),
                reinterpret_cast<const wchar_t*>(str::or_empty(caption)), MB_OK | MB_ICONWARNING);
}

err_t LauncherSystemWin32::delete_tree(const char16_t* path) { return ::delete_tree(path); }
