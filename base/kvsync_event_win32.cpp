#include <windows.h>

#include "base/kvsync_event_platform.h"
#include "base/kvsync_wait.h"
#include "base/win32/ntdll.h"

namespace {

// Relative timeouts of the native waits are negative counts of 100 ns.
constexpr i64 ticks_per_ms = 10000;

}  // namespace

kvsync_handle_t kvsync_os_event_create() {
    HANDLE event = nullptr;
    return NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, nt_notification_event, FALSE) < 0
               ? nullptr
               : event;
}

void kvsync_os_event_set(kvsync_handle_t event) { NtSetEvent(event, nullptr); }
void kvsync_os_event_clear(kvsync_handle_t event) { NtClearEvent(event); }
void kvsync_os_event_close(kvsync_handle_t event) { NtClose(event); }

kvsync_os_wait_t kvsync_os_event_wait(kvsync_handle_t event, u32 timeout_ms, bool alertable) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -i64(timeout_ms) * ticks_per_ms;
    const NTSTATUS status = NtWaitForSingleObject(
        event, alertable ? TRUE : FALSE, timeout_ms >= kvsync_no_timeout ? nullptr : &timeout);
    if (status == nt_status_wait_0) return kvsync_os_wait_t::signalled;
    if (status == nt_status_alerted || status == nt_status_user_apc)
        return kvsync_os_wait_t::alerted;
    return kvsync_os_wait_t::timed_out;
}
