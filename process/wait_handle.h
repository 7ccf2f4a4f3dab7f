// Waiting for a native handle (a child process) that a pin can interrupt.
#pragma once

#include "base/file_ops.h"
#include "base/pin.h"
#include "base/types.h"

// Waits until the handle is signalled (true), or until the pin (optional) is cancelled or the
// time is up (false). A timeout of 0x7FFFFFFF ms or more waits without limit.
bool wait_handle(kv_handle_t handle, pin_i* pin, u32 timeout_ms);
