// The system's threads under threads.cpp.
#pragma once

#include "base/threads.h"
#include "base/types.h"

// The start routine of every thread; the platform's entry calls it with the record.
void kvsync_thread_main(kvsync_thread_t* record);

// A handle of a new thread running kvsync_thread_main(record), or none.
void* kvsync_os_thread_create(kvsync_thread_t* record, u32 stack_bytes);
// Whether the thread has ended, waiting up to timeout_ms for it (0: just look).
bool kvsync_os_thread_wait(void* handle, u32 timeout_ms);
void kvsync_os_thread_close(void* handle);
void kvsync_os_thread_raise_priority();
