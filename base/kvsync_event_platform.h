// The native event object behind every event node: manual-reset, created non-signalled. A
// manual-reset event on Windows; on POSIX a futex word.
#pragma once

#include "base/kvsync_event.h"
#include "base/types.h"

enum class kvsync_os_wait_t : u8 { signalled, timed_out, alerted };

// None when the system has no event object to give.
kvsync_handle_t kvsync_os_event_create();
void kvsync_os_event_set(kvsync_handle_t event);
void kvsync_os_event_clear(kvsync_handle_t event);
void kvsync_os_event_close(kvsync_handle_t event);
// Waits up to timeout_ms (kvsync_no_timeout: without limit) for the event to be set. An
// alertable wait may end early with `alerted` (Windows: an APC ran).
kvsync_os_wait_t kvsync_os_event_wait(kvsync_handle_t event, u32 timeout_ms, bool alertable);
