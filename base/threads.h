// Threads started through the synchronisation library are recorded in its shared state, so that
// the program can announce its end (shared pin 5) and join every one of them before it exits.
#pragma once

#include <atomic>

#include "base/types.h"

using kvsync_fn = void (*)(void* data);

// One per started thread, on the heap; joined and freed by a later start (once enough records
// have finished) or by the thread shutdown.
struct kvsync_thread_t {
    kvsync_thread_t* next;
    kvsync_fn fn;
    void* data;
    kvsync_fn exit_fn;  // or none
    void* exit_data;
    void* handle;                        // the native thread, known before the record is listed
    std::atomic<u32> finish_generation;  // 0 while the thread runs its function
    u32 flags;                           // reserved, always 0
};
static_assert(sizeof(void*) != 4 || sizeof(kvsync_thread_t) == 32);

// kvsync_thread_start_ex without an exit function, with the default stack size.
bool kvsync_thread_start(kvsync_fn fn, void* data);
// Runs fn(data) on a new thread, then exit_fn(exit_data) if given; stack_bytes 0 is the default
// size, any other value is reserved rather than committed. False when no thread was created
// (no shared state, no memory, or the exit clean-up list has started).
bool kvsync_thread_start_ex(kvsync_fn fn, void* data, kvsync_fn exit_fn, void* exit_data,
                            u32 stack_bytes);
// Cancels shared pin 5, joins every recorded thread (waiting for those still inside their
// function), then cancels shared pin 6.
void kvsync_threads_shutdown();
