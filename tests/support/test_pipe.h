// Pipes and the null device for the transfer and prompt tests, made with the platform's own
// calls: synchronous pipes, or asynchronous ones (overlapped on Windows, non-blocking on POSIX),
// and what waits in a pipe.
#pragma once

#include <string>

#include "base/file_ops.h"

struct TestPipe {
    kv_handle_t read_end;
    kv_handle_t write_end;
};

// Both ends of a fresh pipe (all-ones on failure). A write to a pipe without a reader fails
// instead of ending the test binary.
TestPipe make_test_pipe(bool asynchronous = false);
kv_handle_t open_null_device();
u32 pipe_bytes_waiting(kv_handle_t read_end);
// Everything written to the pipe so far (its write end must still be open).
std::string drain_pipe(kv_handle_t read_end);
