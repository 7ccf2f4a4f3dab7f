// Makes `new (std::nothrow)` fail on demand, to drive the out-of-memory paths of objects (and of
// zlib's and liblzma's state, which the codecs allocate the same way).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "base/errors.h"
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

// fail_each_allocation over a factory that stores its object through `made`: a run that fails
// answers out of memory and leaves null behind; the object of the run that succeeds is
// destroyed.
template <class Object, class Create>
u32 fail_each_creation(Create create) {
    return fail_each_allocation([&] {
        Object* made = reinterpret_cast<Object*>(1);
        const err_t error = create(&made);
        if (error == err::success) {
            made->destroy();
            return true;
        }
        EXPECT_EQ(error, err::out_of_memory);
        EXPECT_EQ(made, nullptr);
        return false;
    });
}
