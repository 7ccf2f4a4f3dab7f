#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "base/gate.h"
#include "base/thread_id.h"
#include "tests/base/kvsync_test_support.h"

namespace {

// A job that reports the worker it ran on, and can be held inside its function.
struct Job {
    kvsync_gate_t* hold = nullptr;  // none: return at once
    std::atomic<u32> inside{0};
    u32 worker = 0;
    kvsync_gate_t done{};
};

void run_job(void* data) {
    auto* job = static_cast<Job*>(data);
    job->worker = current_thread_id();
    job->inside.store(1);
    if (job->hold != nullptr) gate_wait(job->hold, nullptr, kvsync_test_wait_ms);
    gate_post(&job->done);
}

TEST(WorkerPool, TwoOverlappingCallsRunOnTwoWorkers) {
    kvsync_gate_t hold{};
    Job jobs[2];
    for (Job& job : jobs) {
        job.hold = &hold;
        ASSERT_TRUE(kvsync_run(run_job, &job));
    }
    // The first job is held inside its function, so the second can only run on a second worker.
    EXPECT_TRUE(eventually([&] { return jobs[0].inside.load() + jobs[1].inside.load() == 2; }));
    gate_post(&hold);
    gate_post(&hold);
    for (Job& job : jobs) EXPECT_TRUE(gate_wait(&job.done, nullptr, kvsync_test_wait_ms));
    EXPECT_NE(jobs[0].worker, jobs[1].worker);
    EXPECT_NE(jobs[0].worker, current_thread_id());
}

TEST(WorkerPool, AnIdleWorkerIsReused) {
    // A worker is idle shortly after its job has posted `done`; it must be handed the next job
    // instead of a new thread being started. Without reuse every job finds a new thread.
    constexpr int attempts = 50;
    std::set<u32> workers;
    bool reused = false;
    for (int i = 0; i < attempts && !reused; ++i) {
        Job job;
        ASSERT_TRUE(kvsync_run(run_job, &job));
        ASSERT_TRUE(gate_wait(&job.done, nullptr, kvsync_test_wait_ms));
        reused = !workers.insert(job.worker).second;
        sleep_ms(10);  // lets the worker reach the idle list
    }
    EXPECT_TRUE(reused);
}

}  // namespace
