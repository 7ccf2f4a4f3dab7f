// A counting gate (semaphore): posts add permits, waits take them; waiters are served oldest
// first. An uncontended post or wait is one compare-exchange.
#pragma once

#include <atomic>

#include "base/kvsync_lock.h"
#include "base/pin.h"
#include "base/types.h"

struct gate_waiter_t;

// Zero-initialised: no permits, nobody waiting.
struct kvsync_gate_t {
    kvsync_lock_t lock;  // guards the queue, and the count while it is not positive
    gate_waiter_t* oldest;
    gate_waiter_t* newest;
    std::atomic<i32> count;  // > 0 available permits, < 0 minus the number of waiters
};
static_assert(sizeof(void*) != 4 || sizeof(kvsync_gate_t) == 20);

void gate_post(kvsync_gate_t* gate);
// True when a permit was taken, false when the time ran out or the pin (none: no pin) was
// cancelled first; a wait that gives up leaves the gate as it found it.
bool gate_wait(kvsync_gate_t* gate, pin_i* pin, u32 timeout_ms);
