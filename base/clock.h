// The clock every wait uses, delays, and the time of day.
#pragma once

#include <atomic>

#include "base/kvsync_lock.h"
#include "base/types.h"

// Milliseconds since the system started: the system's 64-bit count when it has one, otherwise
// its 32-bit count extended (exact as long as it is read at least once every 2^31 ms).
u64 tick_ms();
// An alertable delay; negative counts as 0.
void sleep_ms(i32 ms);
// The current time in UTC, in 100 ns units since 1601-01-01.
u64 now_filetime();

using tick32_fn = u32 (*)();
using tick64_fn = u64 (*)();

// The extension of a 32-bit millisecond count: the wraps seen so far (high word) and the top
// bit of the count when last read.
struct tick_extension_t {
    std::atomic<u32> high;
    std::atomic<u32> top_bit;  // 0 or 0x80000000
    kvsync_lock_t lock;
};

// The 64-bit value of source() under the extension `ext`.
u64 tick_extend(tick_extension_t* ext, tick32_fn source);
