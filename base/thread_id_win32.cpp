/*
 * Asks Windows for the calling thread's id, without caching it.
 */
#include <windows.h>

#include "base/thread_id.h"

u32 current_thread_id() { return GetCurrentThreadId(); }
