// The launcher's view of an image being packed, on standard error: the paths it could not
// install (install_rules.h) and whether the installer it is to run is there.
#pragma once

#include <string>

#include "tools/ciso/cli.h"

// Checks the media of the file at `media_path` (the input, or the container just written for a
// folder), naming it `what`. With `must_install` (bundle) every problem fails: the lines name
// the paths, then one line says that nothing is written, and false is returned. Otherwise
// (pack) the problems are warnings. `run_exe` (bundle: the installer's name) must be a file in
// the root.
bool install_report(CisoContext& context, const std::u16string& media_path, const std::string& what,
                    bool must_install, const std::string& run_exe);
