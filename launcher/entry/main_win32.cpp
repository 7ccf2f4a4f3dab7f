// The launcher's entry point.
#include "base/win32/boundary.h"
#include "launcher/launcher_flow.h"
#include "launcher/launcher_system_win32.h"
#include "process/dll_search.h"

int wmain(int argc, wchar_t** argv) {
    // Launchers are started from download folders: a DLL planted beside one must never load.
    restrict_dll_search();
    LauncherSystemWin32 system;
    return launcher_main(system, argc, utf16(argv));
}
