// Makes `new (std::nothrow)` fail on demand, to drive the out-of-memory paths of objects (and of
// zlib's and liblzma's state, which the codecs allocate the same way).
#pragma once

#include <cstddef>

#include "base/types.h"

// While it lives, the first `successes` nothrow allocations succeed and every later one fails.
class FailingNew {
public:
    explicit FailingNew(u32 successes);
    ~FailingNew();
    FailingNew(const FailingNew&) = delete;
    FailingNew& operator=(const FailingNew&) = delete;
};

// While it lives, nothrow allocations of more than `limit` bytes fail: a test can show that hostile
// sizes in a header do not become allocations.
class LargeNewFails {
public:
    explicit LargeNewFails(size_t limit);
    ~LargeNewFails();
    LargeNewFails(const LargeNewFails&) = delete;
    LargeNewFails& operator=(const LargeNewFails&) = delete;
};

inline constexpr u32 failing_new_attempts = 64;

// Runs `attempt` under FailingNew(0), FailingNew(1), ... until it returns true (it got every
// allocation it needed) and returns how many runs came first: the number of allocations on the
// way. `attempt` checks the failures itself. Gives up after failing_new_attempts runs.
template <class Attempt>
u32 fail_each_allocation(Attempt attempt) {
    u32 successes = 0;
    for (; successes < failing_new_attempts; ++successes) {
        FailingNew failing(successes);
        if (attempt()) break;
    }
    return successes;
}
