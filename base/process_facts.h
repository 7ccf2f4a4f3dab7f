// Facts about the process, each found on first use and kept until the exit clean-up list
// releases them. The texts belong to this module; callers never free them.
#pragma once

#include "base/types.h"

// The executable's full path; null when the system's answer is not a complete rooted path
// with a name.
const char16_t* exe_path();
// The executable's name without its extension; "_" when there is none.
const char16_t* exe_base_name();
// The executable's directory, without the separator before the name unless that separator
// follows the root directly ('C:\dir\a.exe' gives 'C:\dir', 'C:\a.exe' gives 'C:\'); "\"
// when unknown.
const char16_t* exe_directory();
// The current directory when the process started; "\" when unknown.
const char16_t* current_directory();
// "." when unknown.
const char16_t* computer_name();
// The environment as a null-terminated array of "name=value" texts, and the same in UTF-8;
// empty arrays when unknown.
const char16_t* const* process_environment();
const char* const* process_environment_utf8();
