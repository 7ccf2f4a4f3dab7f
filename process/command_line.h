// The command line of a child process, quoted from its argument vector so that the child's
// argument parsing gives back the same vector.
#pragma once

#include "base/pool.h"

// Quotes each argument of the null-terminated vector and joins them with single spaces. An
// argument is enclosed in double quotes when it is the first, when it is empty or when it holds
// a space, a tab, a line feed or a vertical tab. Null when the allocator fails.
char16_t* build_command_line(malloc_i& allocator, const char16_t* const* argv);
