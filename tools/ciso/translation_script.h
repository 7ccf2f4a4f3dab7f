// A translation script checked as the launcher will take it: UTF-8 text that it reads up to its
// first zero byte, run through the script language for the default language (ENU).
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

struct ScriptCheck {
    std::string problem;              // empty when the script is good
    std::vector<std::string> output;  // what the run wrote, error lines among it (UTF-8)
};

// The problem of the script's bytes, or of its run: "is empty", "is not UTF-8 text (byte 17)",
// "holds a zero byte at offset 9, where the launcher stops reading it", "writes 2 errors when
// the launcher runs it".
ScriptCheck translation_script_check(const std::vector<u8>& script);
