// The platform half of the cancellable transfer tests: pipes (synchronous, or asynchronous:
// overlapped on Windows, non-blocking on POSIX), the null device, and how many bytes wait in a
// pipe.
#pragma once

#include "base/file_ops.h"

struct TestPipe {
    kv_handle_t read_end;
    kv_handle_t write_end;
};

// Both ends of a fresh pipe (all-ones on failure). A write to a pipe without a reader fails
// instead of ending the test binary.
TestPipe make_test_pipe(bool asynchronous);
kv_handle_t open_null_device();
u32 pipe_bytes_waiting(kv_handle_t read_end);
