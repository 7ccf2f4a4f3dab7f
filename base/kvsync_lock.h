// The lock of the synchronisation library: ownership passes to the longest-waiting thread. Not
// recursive; released by the thread that acquired it. An uncontended acquire or release is one
// compare-exchange and no system call.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/kvsync_wait.h"
#include "base/types.h"

struct kvsync_lock_t {
    std::atomic<u32> owner;  // thread id of the holder, 0 when free
    // 0 free; the holder's thread id while nobody waits; otherwise the newest waiter record.
    std::atomic<uintptr_t> state;
};
static_assert(sizeof(void*) != 4 || sizeof(kvsync_lock_t) == 8);

// A thread waiting for a lock, on its own stack. The chain from the lock's state runs from the
// newest waiter to the oldest, whose `prev` holds the current owner's thread id.
struct kvsync_waiter_t {
    u32 thread_id;
    std::atomic<uintptr_t> prev;  // the next-older waiter, or the owner's thread id
    kvsync_wait_t wait;
};

void kvsync_lock(kvsync_lock_t* lock);
void kvsync_unlock(kvsync_lock_t* lock);

// Locks keyed by an address, for one-time initialisations of process-wide slots: one of 16
// locks chosen by a hash of the address.
void kvsync_addr_lock(const void* address);
void kvsync_addr_unlock(const void* address);

// Holds `lock` from its construction to the end of its scope.
class kvsync_lock_guard_t {
public:
    explicit kvsync_lock_guard_t(kvsync_lock_t* lock) : lock_(lock) { kvsync_lock(lock); }
    ~kvsync_lock_guard_t() { kvsync_unlock(lock_); }
    kvsync_lock_guard_t(const kvsync_lock_guard_t&) = delete;
    kvsync_lock_guard_t& operator=(const kvsync_lock_guard_t&) = delete;

private:
    kvsync_lock_t* lock_;
};
