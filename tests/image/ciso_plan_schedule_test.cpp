// The schedule of planned reads, on random sequences of block uses: every use has a job of its
// block, at most `keep` jobs are kept at any use, a job's buffer is free by its start and the
// buffers never run out, and a walk whose blocks fit is decoded block by block exactly once.
#include "image/ciso_plan_schedule.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

std::vector<u32> random_uses(std::mt19937& random, u32 count, u32 blocks, u32 stride) {
    std::vector<u32> uses;
    u32 at = 0;
    while (uses.size() < count) {
        // Mostly forward, now and then a jump anywhere, as a walk over folders goes.
        at = random() % 5 == 0 ? random() % blocks : (at + random() % stride) % blocks;
        if (uses.empty() || uses.back() != at) uses.push_back(at);
    }
    return uses;
}

void check(const std::vector<u32>& uses, u32 keep, u32 buffers) {
    CisoPlanSchedule s;
    ASSERT_EQ(ciso_plan_schedule(uses.data(), u32(uses.size()), keep, buffers, &s), 0u);
    for (u32 p = 0; p < uses.size(); ++p) {
        const CisoPlanJob& job = s.jobs[s.job_at[p]];
        ASSERT_EQ(job.block, uses[p]) << p;
        ASSERT_LE(job.first_use, p);
        ASSERT_GE(job.last_use, p);
    }
    for (u32 j = 0; j < s.job_count; ++j) {
        ASSERT_LE(s.jobs[j].start_use, s.jobs[j].first_use) << j;  // no wait on itself
        if (j > 0) {
            ASSERT_GT(s.jobs[j].first_use, s.jobs[j - 1].first_use);
        }
    }
    for (u32 p = 0; p < uses.size(); ++p) {
        u32 kept = 0;      // live at p
        u32 eligible = 0;  // may hold a buffer at p
        for (u32 j = 0; j < s.job_count; ++j) {
            const CisoPlanJob& job = s.jobs[j];
            kept += job.first_use <= p && job.last_use >= p;
            eligible += job.start_use <= p && job.last_use >= p;
        }
        ASSERT_LE(kept, keep) << p;
        ASSERT_LE(eligible, buffers) << p;
    }
    ciso_plan_schedule_free(&s);
}

TEST(CisoPlanSchedule, JobsKeepWithinTheBoundsOnRandomWalks) {
    std::mt19937 random(11);
    for (u32 round = 0; round < 60; ++round) {
        const u32 blocks = 1 + random() % 40;
        const std::vector<u32> uses = random_uses(random, 1 + random() % 300, blocks, 3);
        const u32 keep = 1 + random() % 8;
        SCOPED_TRACE(testing::Message() << "round " << round << ", keep " << keep);
        check(uses, keep, keep + random() % 8);
    }
}

// With room for every block at once, each block is one job: decoded once, however often and
// in whatever order the walk comes back to it.
TEST(CisoPlanSchedule, EveryBlockOnceWhenTheWalkFits) {
    std::mt19937 random(5);
    const std::vector<u32> uses = random_uses(random, 500, 30, 4);
    CisoPlanSchedule s;
    ASSERT_EQ(ciso_plan_schedule(uses.data(), u32(uses.size()), 30, 40, &s), 0u);
    EXPECT_EQ(s.job_count, std::set<u32>(uses.begin(), uses.end()).size());
    ciso_plan_schedule_free(&s);
    // Keeping one block, a block decodes again on every return to it.
    const std::vector<u32> returns{1, 2, 1, 2, 1};
    ASSERT_EQ(ciso_plan_schedule(returns.data(), 5, 1, 2, &s), 0u);
    EXPECT_EQ(s.job_count, 5u);
    ciso_plan_schedule_free(&s);
}

}  // namespace
