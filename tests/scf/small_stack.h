// Runs a function on a thread whose stack is as small as the launcher's main thread on Windows
// (1 MiB), so that a test sees the stack a script really gets.
#pragma once

inline constexpr unsigned small_stack_bytes = 1u << 20;

// False when the thread cannot be started.
bool run_on_small_stack(void (*fn)(void* context), void* context);
