// What the system reports about the process, read into the caller's buffer. Each function
// returns the units of the answer without terminator, or the capacity when it does not fit
// (the buffer then holds nothing usable), or 0 when the system has no answer.
#pragma once

#include "base/types.h"

// Longest answer the facts accept: their buffers hold 300 units with the terminator.
inline constexpr u32 fact_capacity = 300;

u32 system_module_path(char16_t* buffer, u32 capacity);
u32 system_current_directory(char16_t* buffer, u32 capacity);
// The current directory of drive X as the system reports it for 'X:.'.
u32 system_drive_directory(char16_t drive, char16_t* buffer, u32 capacity);
u32 system_computer_name(char16_t* buffer, u32 capacity);

// Hands the environment block ("name=value" texts, each terminated, ending with an empty
// text) to `use`; the block lives during the call only. Without an environment `use` is not
// called.
using environment_use_fn = void (*)(const char16_t* block, void* context);
void system_environment(environment_use_fn use, void* context);
