// Replaces the nothrow forms of operator new for the whole test program. They go through the
// ordinary operator new (so sanitizers still pair them with delete) unless a FailingNew is armed.
#include "tests/support/failing_new.h"

#include <atomic>
#include <new>

namespace {

constexpr i64 unlimited = -1;
std::atomic<i64> remaining{unlimited};
constexpr size_t any_size = ~size_t(0);
std::atomic<size_t> size_limit{any_size};

bool allocation_allowed(std::size_t size) {
    if (size > size_limit.load()) return false;
    i64 left = remaining.load();
    while (left != unlimited) {
        if (left == 0) return false;
        if (remaining.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

}  // namespace

FailingNew::FailingNew(u32 successes) { remaining = successes; }
FailingNew::~FailingNew() { remaining = unlimited; }

LargeNewFails::LargeNewFails(size_t limit) { size_limit = limit; }
LargeNewFails::~LargeNewFails() { size_limit = any_size; }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (!allocation_allowed(size)) return nullptr;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (!allocation_allowed(size)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
