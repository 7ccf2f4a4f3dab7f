// The handle and the pin are waited for together through an event node armed with the pin.
// Without a node the pin can only be polled, in slices of at most 50 ms.
#include <windows.h>

#include <algorithm>

#include "base/clock.h"
#include "base/kvsync_event.h"
#include "base/kvsync_wait.h"
#include "base/win32/boundary.h"
#include "process/wait_handle.h"

namespace {

constexpr u32 pin_poll_ms = 50;

struct WaitStep {
    bool signalled;
    bool stop;
};

WaitStep wait_with_node(HANDLE handle, pin_i* pin, kvsync_event_node_t* node, DWORD remaining) {
    kvsync_event_arm(node, pin);
    const HANDLE both[] = {handle, kvsync_event_handle(node)};
    const DWORD result = WaitForMultipleObjects(2, both, FALSE, remaining);
    kvsync_event_disarm(node, pin);
    // A failed wait ends the loop: it would fail again at once on every pass.
    return {result == WAIT_OBJECT_0, result == WAIT_OBJECT_0 + 1 || result == WAIT_FAILED};
}

WaitStep wait_polling(HANDLE handle, pin_i* pin, DWORD remaining, bool unlimited) {
    bool stop = false;
    if (pin != nullptr && pin->cancelled() != 0) {
        stop = true;
        remaining = 0;
    }
    if (pin != nullptr)
        remaining = std::min<DWORD>(remaining, pin_poll_ms);
    else if (unlimited)
        return {WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0, true};
    const DWORD result = WaitForSingleObject(handle, remaining);
    return {result == WAIT_OBJECT_0, stop || result == WAIT_FAILED};
}

bool wait_loop(HANDLE handle, pin_i* pin, kvsync_event_node_t* node, u32 timeout_ms) {
    const bool unlimited = timeout_ms >= kvsync_no_timeout;
    const u64 start = tick_ms();
    for (;;) {
        DWORD remaining = INFINITE;
        bool stop = false;
        if (!unlimited) {
            const i64 left = i64(start) + i64(timeout_ms) - i64(tick_ms());
            stop = left <= 0;
            remaining = stop ? 0 : DWORD(left);
        }
        const WaitStep step = node != nullptr ? wait_with_node(handle, pin, node, remaining)
                                              : wait_polling(handle, pin, remaining, unlimited);
        if (step.signalled) return true;
        if (stop || step.stop) return false;
    }
}

}  // namespace

bool wait_handle(kv_handle_t handle, pin_i* pin, u32 timeout_ms) {
    kvsync_event_node_t* node = pin != nullptr ? kvsync_event_get() : nullptr;
    const bool signalled = wait_loop(native(handle), pin, node, timeout_ms);
    kvsync_event_put(node);
    return signalled;
}
