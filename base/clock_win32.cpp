#include <windows.h>

#include <atomic>

#include "base/clock_platform.h"
#include "base/win32/boundary.h"

namespace {

using tick64_winapi_fn = ULONGLONG(WINAPI*)();

std::atomic<tick64_winapi_fn> get_tick_count_64;

u64 kernel_tick64() { return get_tick_count_64.load()(); }

}  // namespace

// GetTickCount64 exists from Vista on; it is looked up so that older systems still start.
tick64_fn clock_tick64_function() {
    const auto found = system_entry<tick64_winapi_fn>(L"kernel32", "GetTickCount64");
    if (found == nullptr) return nullptr;
    get_tick_count_64.store(found);
    return kernel_tick64;
}

u32 clock_tick32() { return GetTickCount(); }

void clock_sleep(u32 ms) { SleepEx(ms, TRUE); }

u64 now_filetime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (u64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
