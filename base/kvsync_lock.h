// The lock shared by the exit clean-up list and, later, the worker pool, queues and reference
// counts. Not recursive.
#pragma once

#include <atomic>

#include "base/types.h"

struct kvsync_lock_t {
    std::atomic<u32> owner;
    std::atomic<u32> state;  // 0 free, otherwise held
};

void kvsync_lock(kvsync_lock_t* lock);
void kvsync_unlock(kvsync_lock_t* lock);

// Locks keyed by an address, for one-time initialisations of process-wide slots: one of 16
// locks chosen by a hash of the address.
void kvsync_addr_lock(const void* address);
void kvsync_addr_unlock(const void* address);
