// The system's side of the standard sinks.
#pragma once

#include "launcher/diagnostics.h"

// The process's current standard output (ut_out_stdout) or standard error (ut_out_stderr)
// handle; handle_invalid when it has none.
kv_handle_t diagnostic_std_handle(u32 index);
