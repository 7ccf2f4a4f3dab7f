#include "base/gate.h"

#include <cstddef>

#include "base/kvsync_wait.h"

// A waiter on the waiting thread's stack, queued from `oldest` (prev) to `newest` (next).
struct gate_waiter_t {
    pin_callback_t callback;
    gate_waiter_t* prev;
    gate_waiter_t* next;
    kvsync_wait_t wait;
    // Shared by gate_post and on_pin, which may both signal the same waiter.
    std::atomic<u32> signalled_once;
    u32 granted;  // a post handed this waiter its permit
};

namespace {

void enqueue(kvsync_gate_t* gate, gate_waiter_t* waiter) {
    waiter->prev = gate->newest;
    waiter->next = nullptr;
    if (gate->newest != nullptr)
        gate->newest->next = waiter;
    else
        gate->oldest = waiter;
    gate->newest = waiter;
}

void unlink(kvsync_gate_t* gate, gate_waiter_t* waiter) {
    (waiter->prev != nullptr ? waiter->prev->next : gate->oldest) = waiter->next;
    (waiter->next != nullptr ? waiter->next->prev : gate->newest) = waiter->prev;
}

void on_pin(pin_callback_t* record) {
    auto* waiter = reinterpret_cast<gate_waiter_t*>(reinterpret_cast<char*>(record) -
                                                    offsetof(gate_waiter_t, callback));
    kvsync_signal_once(&waiter->wait, &waiter->signalled_once);
    record->fn.store(nullptr);
}

}  // namespace

void gate_post(kvsync_gate_t* gate) {
    i32 count = gate->count.load();
    while (count >= 0)
        if (gate->count.compare_exchange_weak(count, count + 1)) return;
    kvsync_lock_guard_t held(&gate->lock);
    if (gate->count.fetch_add(1) + 1 <= 0) {
        gate_waiter_t* waiter = gate->oldest;
        unlink(gate, waiter);
        waiter->granted = 1;
        kvsync_signal_once(&waiter->wait, &waiter->signalled_once);
    }
}

bool gate_wait(kvsync_gate_t* gate, pin_i* pin, u32 timeout_ms) {
    i32 count = gate->count.load();
    while (count > 0)
        if (gate->count.compare_exchange_weak(count, count - 1)) return true;
    gate_waiter_t waiter{};
    {
        kvsync_lock_guard_t held(&gate->lock);
        if (gate->count.fetch_sub(1) - 1 >= 0) return true;
        enqueue(gate, &waiter);
    }

    if (pin != nullptr) pin_add_or_run(pin, on_pin, &waiter.callback);
    kvsync_wait(&waiter.wait, timeout_ms, false);
    if (pin != nullptr) pin_remove_or_wait(pin, &waiter.callback);

    // A post may have granted the permit after the wait gave up: then it is taken all the same.
    {
        kvsync_lock_guard_t held(&gate->lock);
        if (waiter.granted == 0) {
            unlink(gate, &waiter);
            gate->count.fetch_add(1);
        }
    }
    kvsync_wait_done(&waiter.wait);
    return waiter.granted != 0;
}
