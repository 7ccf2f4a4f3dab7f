// The wrappers behind fault_injector.h. Every wrapped call is counted only while a sweep is
// armed and the calling thread is not paused; the counted call whose number is the planned one
// fails (and, for a persistent allocation sweep, every later one).
#include "tests/faults/fault_injector.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <new>

extern "C" {
// Fails one chosen allocation or file operation in a run and reports how many were counted and
// where the failure hit. By the GNU linker's --wrap convention, calls to malloc, open and the like
// land in the __wrap_ functions, which reach the C library through the __real_ names declared
// here. Allocations and file operations have separate plans; arming resets a plan's counters, the
// wrappers consult it on each call, and disarming returns the tally. The replaced operator new and
// delete use the same allocation plan.
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
int __real_open(const char* path, int flags, ...);
int __real_mkdir(const char* path, mode_t mode);
ssize_t __real_read(int fd, void* buffer, size_t length);
ssize_t __real_write(int fd, const void* buffer, size_t length);
int __real_futimens(int fd, const struct timespec times[2]);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
}

namespace fault {
namespace {

// A depth rather than a flag, so pauses nest; per thread, so pausing one thread leaves the others
// counted.
thread_local int paused = 0;

// Calls are numbered from 1, so a fail_at of 0 matches none and the run is only counted.
struct Plan {
    std::atomic<bool> armed{false};
    std::atomic<std::uint64_t> fail_at{0};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<bool> failed{false};
    std::atomic<point_t> point{0};
};

Plan alloc_plan;
bool alloc_persistent = false;
std::atomic<std::uint64_t> throwing_calls{0};

Plan io_plan;
IoMode io_mode = IoMode::access_denied;

// Descriptors opened while the I/O sweep is armed; others are never failed.
constexpr int tracked_limit = 4096;
std::atomic<bool> tracked[tracked_limit];

// Descriptors at or above the limit are never tracked, so their reads, writes and closes always
// pass through.
bool is_tracked(int fd) { return fd >= 0 && fd < tracked_limit && tracked[fd].load(); }

void track(int fd, bool on) {
    if (fd >= 0 && fd < tracked_limit) tracked[fd].store(on);
}

// The failing call's stack, hashed: frames 0 and 1 are this file's own.
point_t stack_point() {
    // Allocations made by backtrace itself must not be counted or failed, which would also
    // re-enter take.
    ++paused;
    void* frames[10];
    const int count = backtrace(frames, 10);
    --paused;
    point_t hash = 1469598103934665603ull;
    for (int i = 2; i < count; ++i)
        hash = (hash ^ point_t(uintptr_t(frames[i]))) * 1099511628211ull;
    return hash;
}

// Whether the counted call fails.
bool take(Plan& plan, bool persistent) {
    if (!plan.armed.load() || paused > 0) return false;
    // The atomic increment gives concurrent callers distinct numbers, so a one-shot plan fails a
    // single call whichever thread makes it.
    const std::uint64_t number = ++plan.calls;
    const std::uint64_t planned = plan.fail_at.load();
    // With fail_at 3, calls 1 and 2 pass and 3 fails; 4 and later fail only when persistent.
    if (planned == 0 || number < planned || (number > planned && !persistent)) return false;
    // The exchange lets only the first failure record its stack; later ones in a persistent sweep
    // leave the point alone.
    if (!plan.failed.exchange(true)) plan.point.store(stack_point());
    return true;
}

bool take_alloc() { return take(alloc_plan, alloc_persistent); }

void arm(Plan& plan, std::uint64_t fail_at) {
    plan.calls = 0;
    plan.failed = false;
    plan.point = 0;
    plan.fail_at = fail_at;
    // Armed last, so that no call is counted against half-reset counters.
    plan.armed = true;
}

Tally disarm(Plan& plan) {
    plan.armed = false;
    return {plan.calls.load(), plan.failed.load(), plan.point.load(), 0};
}

void released(void* block) { __real_free(block); }

void* new_nothrow(size_t size) {
    if (take_alloc()) return nullptr;
    // malloc(0) may return null, which a caller would take for a failure. The real malloc is
    // called so that the allocation is not counted twice.
    return __real_malloc(size != 0 ? size : 1);
}

// Throwing allocations are tallied separately: they take no number in the plan and are never made
// to fail.
void* new_throwing(size_t size) {
    if (alloc_plan.armed.load() && paused == 0) ++throwing_calls;
    void* block = __real_malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

enum class Op { open, create, mkdir, read, write, set_time, close, rename };

bool applies(Op op, IoMode mode) {
    switch (mode) {
        case IoMode::access_denied:
            return true;
        case IoMode::disk_full:
            return op != Op::open && op != Op::read && op != Op::set_time;
        case IoMode::short_write:
            return op == Op::write;
        case IoMode::end_of_data:
            return op == Op::read;
    }
    return false;
}

// Whether this operation fails; errno is then set as the mode says.
bool take_io(Op op) {
    // The mode is checked first, so operations it does not cover use up no number: under
    // short_write, fail_at 2 means the second tracked write, whatever reads lie between.
    if (!applies(op, io_mode) || !take(io_plan, false)) return false;
    errno = io_mode == IoMode::disk_full ? ENOSPC : EACCES;
    return true;
}

}  // namespace

void alloc_arm(std::uint64_t fail_at, bool persistent) {
    alloc_persistent = persistent;
    throwing_calls = 0;
    // The unwinder loads what it needs on its first use, outside any run.
    stack_point();
    arm(alloc_plan, fail_at);
}

Tally alloc_disarm() {
    Tally tally = disarm(alloc_plan);
    tally.throwing = throwing_calls.load();
    return tally;
}

const char* io_mode_name(IoMode mode) {
    switch (mode) {
        case IoMode::access_denied:
            return "error 5";
        case IoMode::disk_full:
            return "disk full";
        case IoMode::short_write:
            return "short write";
        case IoMode::end_of_data:
            return "end of data";
    }
    return "?";
}

void io_arm(std::uint64_t fail_at, IoMode mode) {
    io_mode = mode;
    // Warms up the unwinder before arming, as alloc_arm does.
    stack_point();
    arm(io_plan, fail_at);
}

Tally io_disarm() { return disarm(io_plan); }

Pause::Pause() { ++paused; }
Pause::~Pause() { --paused; }

}  // namespace fault

using namespace fault;

extern "C" {

void* __wrap_malloc(size_t size) {
    if (take_alloc()) return nullptr;
    return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
    if (take_alloc()) return nullptr;
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
    // The old block stays untouched and owned by the caller, as with a real failed realloc.
    if (take_alloc()) return nullptr;
    return __real_realloc(block, size);
}

void __wrap_free(void* block) { released(block); }

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    // Directory opens are neither counted nor tracked.
    const bool counted_open = (flags & O_DIRECTORY) == 0;
    if (counted_open && take_io((flags & O_CREAT) != 0 ? Op::create : Op::open)) return -1;
    const int fd = __real_open(path, flags, mode);
    // Also clears a stale mark when a descriptor number is reused outside a sweep; a failed open's
    // -1 is ignored by track.
    track(fd, counted_open && io_plan.armed.load() && paused == 0);
    return fd;
}

int __wrap_mkdir(const char* path, mode_t mode) {
    if (take_io(Op::mkdir)) return -1;
    return __real_mkdir(path, mode);
}

ssize_t __wrap_read(int fd, void* buffer, size_t length) {
    // A read of 0 bytes is how end of file looks to the caller.
    if (is_tracked(fd) && take_io(Op::read)) return io_mode == IoMode::end_of_data ? 0 : -1;
    return __real_read(fd, buffer, length);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t length) {
    if (is_tracked(fd) && take_io(Op::write)) {
        if (io_mode != IoMode::short_write) return -1;
        // Really writes the first half and returns that count: 9 bytes become 4. A single byte is
        // written whole, since half of it would be 0.
        return __real_write(fd, buffer, length > 1 ? length / 2 : length);
    }
    return __real_write(fd, buffer, length);
}

int __wrap_futimens(int fd, const struct timespec times[2]) {
    if (is_tracked(fd) && take_io(Op::set_time)) return -1;
    return __real_futimens(fd, times);
}

// A failing close still releases the descriptor, as close(2) does.
int __wrap_close(int fd) {
    const bool fails = is_tracked(fd) && take_io(Op::close);
    // Cleared before the real close: afterwards another thread may be given the same number, and
    // its fresh mark would be wiped.
    track(fd, false);
    const int result = __real_close(fd);
    if (!fails) return result;
    // Set again because the real close may have changed errno since take_io.
    errno = io_mode == IoMode::disk_full ? ENOSPC : EACCES;
    return -1;
}

int __wrap_rename(const char* from, const char* to) {
    if (take_io(Op::rename)) return -1;
    return __real_rename(from, to);
}

}  // extern "C"

void* operator new(size_t size) { return new_throwing(size); }
void* operator new[](size_t size) { return new_throwing(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return new_nothrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return new_nothrow(size); }
// Every form of new takes its block from the real malloc, so every form of delete can hand it to
// the real free; null is harmless there.
void operator delete(void* block) noexcept { released(block); }
void operator delete[](void* block) noexcept { released(block); }
void operator delete(void* block, size_t) noexcept { released(block); }
void operator delete[](void* block, size_t) noexcept { released(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { released(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { released(block); }
