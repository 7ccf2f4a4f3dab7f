// The launcher's main flow: name a fresh temporary directory, open the executable's own image,
// report failures with one message box and exit code 99, and clean up on every path.
#pragma once

#include "base/types.h"
#include "launcher/launcher_system.h"

inline constexpr i32 launcher_failure_exit_code = 99;

// argv holds argc texts followed by a null; argv[0] is the launcher itself.
i32 launcher_main(LauncherSystem& system, i32 argc, const char16_t* const* argv);
