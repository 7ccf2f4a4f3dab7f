#include <time.h>

#include "base/clock_platform.h"

namespace {

constexpr u64 ms_per_s = 1000;
constexpr u64 ns_per_ms = 1000000;
constexpr u64 filetime_per_s = 10000000;
constexpr u64 ns_per_filetime = 100;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr u64 unix_epoch_in_filetime_s = 11644473600;

// The monotonic clock counts from an unspecified start that Linux puts at boot.
u64 monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return u64(now.tv_sec) * ms_per_s + u64(now.tv_nsec) / ns_per_ms;
}

}  // namespace

tick64_fn clock_tick64_function() { return monotonic_ms; }

u32 clock_tick32() { return u32(monotonic_ms()); }

// A signal ends the delay early, as an alert does on Windows.
void clock_sleep(u32 ms) {
    const timespec delay{time_t(ms / ms_per_s), long((ms % ms_per_s) * ns_per_ms)};
    nanosleep(&delay, nullptr);
}

u64 now_filetime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (u64(now.tv_sec) + unix_epoch_in_filetime_s) * filetime_per_s +
           u64(now.tv_nsec) / ns_per_filetime;
}
