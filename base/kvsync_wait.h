// The wait block: the one primitive on which every blocking operation of the synchronisation
// library waits. A block serves one wait; it borrows an event node of the waiting thread only
// while it has to block.
#pragma once

#include <atomic>

#include "base/types.h"

struct kvsync_event_node_t;

// Timeouts of this many milliseconds or more wait without limit.
inline constexpr u32 kvsync_no_timeout = 0x7FFFFFFF;

struct kvsync_wait_t {
    std::atomic<i32> state;     // 0 idle, -1 a thread is blocked on the event, > 0 signalled
    kvsync_event_node_t* node;  // the waiter's event node, or none
};

void kvsync_signal(kvsync_wait_t* wait);
// Whether the block was signalled before `timeout_ms` ran out. An alertable wait that is
// interrupted by an alert goes on for the rest of its time.
bool kvsync_wait(kvsync_wait_t* wait, u32 timeout_ms, bool alertable);
// Clears the block's event and gives its node back; every user of a block calls it at the end.
void kvsync_wait_done(kvsync_wait_t* wait);

// Signals `wait` if this caller is the first to set `signalled_once` (when several parties may
// wake the same waiter).
void kvsync_signal_once(kvsync_wait_t* wait, std::atomic<u32>* signalled_once);
