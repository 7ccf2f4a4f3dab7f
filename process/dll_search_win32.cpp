// SetDefaultDllDirectories exists from Windows 8 on (and on Windows 7 with KB2533623), so it is
// looked up by name. SetDllDirectoryW with an empty text drops the current directory from the
// search of the systems that lack it.
#include <windows.h>

#include "process/dll_search.h"

namespace {

using set_default_dll_directories_fn = BOOL(WINAPI*)(DWORD flags);

constexpr DWORD load_library_search_system32 = 0x00000800;

}  // namespace

void restrict_dll_search() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    const auto set_default = reinterpret_cast<set_default_dll_directories_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (set_default != nullptr) set_default(load_library_search_system32);
    SetDllDirectoryW(L"");
}
