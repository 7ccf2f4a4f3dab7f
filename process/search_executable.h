// The search for the program file of a child process: a first directory, the current directory
// and the directories of a ";"-separated list, in that order.
#pragma once

#include "base/pool.h"
#include "base/types.h"

// Where search_executable looks besides the first directory and the list.
namespace search_flag {
inline constexpr u32 current_directory = 1;            // always
inline constexpr u32 current_directory_for_paths = 2;  // when the name holds "\"
inline constexpr u32 path_variable = 4;                // the PATH variable, when no list is given
}  // namespace search_flag

// The full path of the first candidate full_path(directory, name) that exists and is no
// directory, copied from `allocator`; null when there is none or memory failed.
char16_t* search_executable(malloc_i& allocator, u32 flags, const char16_t* first,
                            const char16_t* list, const char16_t* name);
