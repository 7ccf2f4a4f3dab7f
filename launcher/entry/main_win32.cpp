// The launcher's entry point.
#include "launcher/launcher_flow.h"
#include "launcher/launcher_system_win32.h"

int wmain(int argc, wchar_t** argv) {
    LauncherSystemWin32 system;
    return launcher_main(system, argc, reinterpret_cast<const char16_t* const*>(argv));
}
