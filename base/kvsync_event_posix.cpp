// A manual-reset event over a futex word: 0 clear, 1 set. Waiters sleep in the kernel only while
// the word is 0; setting it wakes all of them.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include "base/kvsync_event_platform.h"
#include "base/kvsync_wait.h"

namespace {

struct futex_event_t {
    std::atomic<u32> word;
};
static_assert(sizeof(std::atomic<u32>) == sizeof(u32));

constexpr i64 ns_per_ms = 1000000;
constexpr i64 ns_per_s = 1000000000;

futex_event_t* native(kvsync_handle_t event) { return static_cast<futex_event_t*>(event); }

i64 monotonic_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return i64(now.tv_sec) * ns_per_s + now.tv_nsec;
}

// Sleeps while the word is still 0; a null timeout sleeps without limit. Wakes, signals and
// timeouts all simply return: the caller looks at the word again.
void futex_sleep(futex_event_t* event, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<u32*>(&event->word), FUTEX_WAIT_PRIVATE, 0, timeout,
            nullptr, 0);
}

}  // namespace

kvsync_handle_t kvsync_os_event_create() {
    void* block = std::malloc(sizeof(futex_event_t));
    return block == nullptr ? nullptr : new (block) futex_event_t{};
}

void kvsync_os_event_set(kvsync_handle_t event) {
    native(event)->word.store(1);
    syscall(SYS_futex, reinterpret_cast<u32*>(&native(event)->word), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

void kvsync_os_event_clear(kvsync_handle_t event) { native(event)->word.store(0); }

void kvsync_os_event_close(kvsync_handle_t event) {
    native(event)->~futex_event_t();
    std::free(event);
}

// POSIX has no alerts: a signal that interrupts the sleep only makes it look at the word again.
kvsync_os_wait_t kvsync_os_event_wait(kvsync_handle_t event, u32 timeout_ms, bool) {
    futex_event_t* futex = native(event);
    if (timeout_ms >= kvsync_no_timeout) {
        while (futex->word.load() == 0) futex_sleep(futex, nullptr);
        return kvsync_os_wait_t::signalled;
    }
    const i64 deadline = monotonic_ns() + i64(timeout_ms) * ns_per_ms;
    while (futex->word.load() == 0) {
        const i64 left = deadline - monotonic_ns();
        if (left <= 0) return kvsync_os_wait_t::timed_out;
        const timespec slice{time_t(left / ns_per_s), long(left % ns_per_s)};
        futex_sleep(futex, &slice);
    }
    return kvsync_os_wait_t::signalled;
}
