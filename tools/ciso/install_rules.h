// What the launcher can install: it extracts the media's root tree into a folder on Windows and
// runs the installer there. A name Windows cannot create, two names of one folder that differ
// only in case (one file would overwrite the other), and entries deeper than the extraction
// goes (it leaves a folder at its depth limit empty) would not arrive; the installer must be a
// file in the root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "isofs/se_volume.h"

// The path depth the extraction writes: a folder with this many path parts is left empty.
u32 install_max_depth();

// Why Windows cannot create a file or folder of this name (UTF-8): "<>:\"|?*", "/", "\",
// control characters, a trailing dot or space, the device names CON, PRN, AUX, NUL, COM1-9 and
// LPT1-9 with or without an extension, and the empty name, "." and "..". Empty when it can.
std::string install_name_problem(std::string_view name);

struct InstallProblem {
    std::string path;  // "/"-separated, as shown to the user (control characters escaped)
    std::string problem;
};

struct InstallCheck {
    std::vector<InstallProblem> problems;  // in the media's order
    bool run_exe_found = false;            // a file of that name, case aside, in the root
};

// Walks the media's root tree against the rules above and looks for `run_exe` (ASCII; empty:
// none is looked for). An error of the media ends the walk and is returned.
err_t install_check(SeVolume& media, std::string_view run_exe, InstallCheck* out);
