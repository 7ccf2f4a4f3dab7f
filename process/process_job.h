// A job object holding a child process and every process it starts, so that a caller can wait
// for all of them (an installer that starts a second program and returns at once).
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/pin.h"
#include "base/types.h"

// A new job without limits: its processes may outlive the handle, and none may leave it.
err_t job_create(kv_handle_t* job);
// Puts a process that has not run yet (created suspended) into the job.
err_t job_assign(kv_handle_t job, kv_handle_t process);
// True once no process of the job is running; false when the pin (optional) is cancelled or
// the time is up first. A timeout of 0x7FFFFFFF ms or more waits without limit. A job that
// cannot be asked counts as empty.
bool job_wait_empty(kv_handle_t job, pin_i* pin, u32 timeout_ms);
