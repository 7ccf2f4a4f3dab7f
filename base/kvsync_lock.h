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
