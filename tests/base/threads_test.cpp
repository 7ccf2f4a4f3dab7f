#include "base/threads.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/gate.h"
#include "base/kvsync_state.h"
#include "base/thread_id.h"
#include "tests/base/kvsync_test_support.h"

namespace {

// What a started thread did, in order.
struct Trace {
    kvsync_lock_t lock{};
    std::vector<const char*> steps;
    u32 fn_thread = 0;
    u32 exit_thread = 0;
    kvsync_gate_t done{};

    void step(const char* name) {
        kvsync_lock(&lock);
        steps.push_back(name);
        kvsync_unlock(&lock);
    }
};

void traced_fn(void* data) {
    auto* trace = static_cast<Trace*>(data);
    trace->fn_thread = current_thread_id();
    trace->step("fn");
}

void traced_exit(void* data) {
    auto* trace = static_cast<Trace*>(data);
    trace->exit_thread = current_thread_id();
    trace->step("exit");
    gate_post(&trace->done);
}

TEST(Threads, AThreadRunsItsFunctionThenItsExitFunction) {
    for (u32 stack_bytes : {0u, 65536u}) {
        Trace trace;
        ASSERT_TRUE(kvsync_thread_start_ex(traced_fn, &trace, traced_exit, &trace, stack_bytes));
        ASSERT_TRUE(gate_wait(&trace.done, nullptr, kvsync_test_wait_ms));
        EXPECT_EQ(trace.steps, (std::vector<const char*>{"fn", "exit"}));
        EXPECT_NE(trace.fn_thread, current_thread_id());
        EXPECT_EQ(trace.exit_thread, trace.fn_thread);
    }
}

void post_gate(void* gate) { gate_post(static_cast<kvsync_gate_t*>(gate)); }

u32 recorded_threads() {
    kvsync_state_t* state = kvsync_state();
    // Other threads may change the count, so it is read inside its critical section.
    kvsync_cs_enter(&state->threads_cs);
    const u32 count = state->thread_count;
    kvsync_cs_leave(&state->threads_cs);
    return count;
}

TEST(Threads, FinishedThreadsAreReapedByLaterStarts) {
    // The gate is posted before the thread has ended, so a few may still be listed. The test
    // therefore allows growth below 32 rather than demanding none.
    constexpr u32 starts = 64;
    const u32 before = recorded_threads();
    for (u32 i = 0; i < starts; ++i) {
        kvsync_gate_t done{};
        ASSERT_TRUE(kvsync_thread_start(post_gate, &done));
        ASSERT_TRUE(gate_wait(&done, nullptr, kvsync_test_wait_ms));
    }
    // Without reaping every one of them would still be listed.
    EXPECT_LT(recorded_threads(), before + starts / 2);
}

}  // namespace
