// SetDefaultDllDirectories exists from Windows 8 on (and on Windows 7 with KB2533623), so it is
// looked up by name. SetDllDirectoryW with an empty text drops the current directory from the
// search of the systems that lack it.
#include <windows.h>

#include "base/win32/boundary.h"
#include "process/dll_search.h"

namespace {

using set_default_dll_directories_fn = BOOL(WINAPI*)(DWORD flags);

constexpr DWORD load_library_search_system32 = 0x00000800;

}  // namespace

void restrict_dll_search() {
    const auto set_default =
        system_entry<set_default_dll_directories_fn>(L"kernel32", "SetDefaultDllDirectories");
    if (set_default != nullptr) set_default(load_library_search_system32);
    SetDllDirectoryW(L"");
}
