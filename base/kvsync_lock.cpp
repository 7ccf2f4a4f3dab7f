#include "base/kvsync_lock.h"

#include "base/kvsync_state.h"
#include "base/thread_id.h"

namespace {

// Pushes a waiter record and blocks until the releasing thread makes it the owner; returns at
// once if the lock fell free meanwhile.
void wait_for_hand_over(kvsync_lock_t* lock, uintptr_t me) {
    kvsync_waiter_t waiter{u32(me), {0}, {}};
    uintptr_t state = lock->state.load();
    for (;;) {
        if (state == 0) {
            if (lock->state.compare_exchange_weak(state, me)) return;
            continue;
        }
        waiter.prev.store(state, std::memory_order_relaxed);
        if (lock->state.compare_exchange_weak(state, reinterpret_cast<uintptr_t>(&waiter))) break;
    }
    kvsync_wait(&waiter.wait, kvsync_no_timeout, false);
    kvsync_wait_done(&waiter.wait);
}

// Makes the oldest waiter the owner: the link that points at it (the state, or the next-newer
// record's `prev`) is swapped from its address to its thread id, which ends the chain again.
void hand_over(kvsync_lock_t* lock, uintptr_t me) {
    for (;;) {
        std::atomic<uintptr_t>* link = &lock->state;
        auto* oldest = reinterpret_cast<kvsync_waiter_t*>(link->load());
        for (uintptr_t older = oldest->prev.load(); older != me; older = oldest->prev.load()) {
            link = &oldest->prev;
            oldest = reinterpret_cast<kvsync_waiter_t*>(older);
        }
        uintptr_t expected = reinterpret_cast<uintptr_t>(oldest);
        if (link->compare_exchange_strong(expected, oldest->thread_id)) {
            kvsync_signal(&oldest->wait);
            return;
        }
    }
}

constexpr u32 addr_lock_slots = 16;
constinit kvsync_lock_t addr_locks[addr_lock_slots];

kvsync_lock_t* addr_lock_of(const void* address) {
    const u32 key = u32(reinterpret_cast<uintptr_t>(address));
    return &addr_locks[kvsync_thread_hash(key) % addr_lock_slots];
}

}  // namespace

void kvsync_lock(kvsync_lock_t* lock) {
    const uintptr_t me = current_thread_id();
    uintptr_t state = 0;
    if (!lock->state.compare_exchange_strong(state, me)) wait_for_hand_over(lock, me);
    lock->owner.store(u32(me), std::memory_order_relaxed);
}

void kvsync_unlock(kvsync_lock_t* lock) {
    const uintptr_t me = current_thread_id();
    lock->owner.store(0, std::memory_order_relaxed);
    uintptr_t state = me;
    if (!lock->state.compare_exchange_strong(state, 0)) hand_over(lock, me);
}

void kvsync_addr_lock(const void* address) { kvsync_lock(addr_lock_of(address)); }
void kvsync_addr_unlock(const void* address) { kvsync_unlock(addr_lock_of(address)); }
