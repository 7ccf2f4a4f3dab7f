// The process exit clean-up list: functions that release process-wide state, run once at process
// end after main has returned, newest registration first.
#pragma once

#include "base/types.h"

using exit_cleanup_fn = void (*)();

// 0 on success, -1 when the node cannot be allocated (the function then never runs).
int exit_cleanup_add(exit_cleanup_fn fn);

// Runs the list; registered with the run time's termination routines at start-up. Functions that
// register further functions while it runs have them run in the same pass.
void exit_cleanup_run();

// True once exit_cleanup_run has started.
bool exit_in_progress();
