#include "base/kvsync_wait.h"

#include "base/clock.h"
#include "base/kvsync_event.h"
#include "base/kvsync_event_platform.h"

namespace {

// Without an event node the block is polled; between polls the thread sleeps this long.
constexpr i32 poll_slice_ms = 1;

// The waiter never marks the block -1 here, so a signaller never reads the node of a block whose
// waiter may already have seen the signal and left.
bool poll(kvsync_wait_t* wait, u32 timeout_ms) {
    const bool unlimited = timeout_ms >= kvsync_no_timeout;
    const u64 deadline = unlimited ? 0 : tick_ms() + timeout_ms;
    while (wait->state.load() <= 0) {
        if (!unlimited && tick_ms() >= deadline) return false;
        sleep_ms(poll_slice_ms);
    }
    return true;
}

// The block is marked -1: only a signal (which sets the event) or a successful swap back to 0 on
// timeout ends the wait. Time is counted from the waits' own timeouts; only an alert, which
// ends a wait early, makes it read the clock.
bool block_on_event(kvsync_wait_t* wait, u32 timeout_ms, bool alertable) {
    const kvsync_handle_t event = kvsync_event_handle(wait->node);
    bool unlimited = timeout_ms >= kvsync_no_timeout;
    const u64 deadline = timeout_ms;
    u64 now = 0;
    for (;;) {
        if (!unlimited && now >= deadline) {
            i32 blocked = -1;
            if (wait->state.compare_exchange_strong(blocked, 0)) return false;
            unlimited = true;  // a signal has arrived and its event is on the way
        }
        const u32 slice = unlimited ? kvsync_no_timeout : u32(deadline - now);
        const u64 started = alertable && !unlimited ? tick_ms() : 0;
        switch (kvsync_os_event_wait(event, slice, alertable)) {
            case kvsync_os_wait_t::signalled:
                return true;
            case kvsync_os_wait_t::timed_out:
                now = deadline;
                break;
            case kvsync_os_wait_t::alerted:
                if (!unlimited) now += tick_ms() - started;
                break;
        }
    }
}

}  // namespace

void kvsync_signal(kvsync_wait_t* wait) {
    if (wait->state.fetch_add(1) == -1) kvsync_os_event_set(kvsync_event_handle(wait->node));
}

bool kvsync_wait(kvsync_wait_t* wait, u32 timeout_ms, bool alertable) {
    if (wait->state.load() == 0) wait->node = kvsync_event_get();
    if (wait->node == nullptr) return poll(wait, timeout_ms);
    i32 idle = 0;
    if (!wait->state.compare_exchange_strong(idle, -1)) return true;
    return block_on_event(wait, timeout_ms, alertable);
}

void kvsync_wait_done(kvsync_wait_t* wait) {
    if (wait->node == nullptr) return;
    kvsync_os_event_clear(kvsync_event_handle(wait->node));
    kvsync_event_put(wait->node);
    wait->node = nullptr;
}

void kvsync_signal_once(kvsync_wait_t* wait, std::atomic<u32>* signalled_once) {
    u32 first = 0;
    if (signalled_once->compare_exchange_strong(first, 1)) kvsync_signal(wait);
}
