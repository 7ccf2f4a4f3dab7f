// The process-wide state of the synchronisation library: 32 buckets, each a ticket spin lock over
// a free list of event nodes, and the bookkeeping of the threads started through
// kvsync_thread_start. Created on first use or during static initialisation, whichever comes
// first, and torn down by the exit clean-up list.
#pragma once

#include <atomic>

#include "base/types.h"

struct kvsync_event_node_t;
struct kvsync_thread_t;

// Room for the system's critical section (CRITICAL_SECTION, pthread_mutex_t); the platform
// files check that it fits.
struct kvsync_cs_t {
    alignas(8) u8 storage[40];
};

void kvsync_cs_init(kvsync_cs_t* cs);
void kvsync_cs_enter(kvsync_cs_t* cs);
void kvsync_cs_leave(kvsync_cs_t* cs);
void kvsync_cs_delete(kvsync_cs_t* cs);

inline constexpr u32 kvsync_bucket_count = 32;
inline constexpr u32 kvsync_bucket_bytes = 64;

// Holders only push or pop one list element, so waiting for a ticket spins.
struct alignas(kvsync_bucket_bytes) kvsync_bucket_t {
    std::atomic<u32> owner;   // thread id of the holder, 0 when free
    std::atomic<u32> ticket;  // next ticket in bits 20-30, the one being served in bits 8-18
    kvsync_event_node_t* free_nodes;
};

struct alignas(kvsync_bucket_bytes) kvsync_state_t {
    kvsync_bucket_t buckets[kvsync_bucket_count];
    kvsync_cs_t threads_cs;       // guards the thread list and its two counts
    u32 thread_count;             // records in the list
    u32 finished_count;           // of those, the ones whose thread is past its function
    std::atomic<u32> generation;  // starts at 1, only grows; joins also advance it without the lock
    kvsync_thread_t* threads;
    void* raw;  // the block as allocated, for large_free
};

// The shared state, created when there is none yet; null only when it cannot be allocated.
kvsync_state_t* kvsync_state();
// The shared state if it is published, without creating it.
kvsync_state_t* kvsync_state_published();

// Thomas Wang's 32-bit integer hash: its low bits pick a bucket from a thread id and a lock slot
// from an address.
u32 kvsync_thread_hash(u32 x);

kvsync_bucket_t* kvsync_bucket_of(kvsync_state_t* state, u32 thread_id);
void kvsync_bucket_lock(kvsync_bucket_t* bucket, u32 thread_id);
void kvsync_bucket_unlock(kvsync_bucket_t* bucket);
