// The schedule of planned reads, on random sequences of block uses: every use has a job of its
// block, at most `keep` jobs are kept at any use, a job's buffer is free by its start and the
// buffers never run out, a walk whose blocks fit is decoded block by block exactly once, and the
// jobs, their start points and the blocks given up are those of a plain model of the rules.
#include "image/ciso_plan_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<u32> random_uses(std::mt19937& random, u32 count, u32 blocks, u32 stride) {
    std::vector<u32> uses;
    u32 at = 0;
    // One block makes one use: no two neighbours may be equal.
    while (uses.size() < count && (blocks > 1 || uses.empty())) {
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

// The rules stated plainly, each step searching everything: a block kept for a later use is
// reused; a new block first gives up, when `keep` are kept, the kept block needed again last;
// a job starts after the `buffers`-th latest last use of the jobs before it.
struct ModelJob {
    u32 block, first_use, last_use, start_use;
};

struct Model {
    std::vector<ModelJob> jobs;
    std::vector<u32> job_at;
};

Model model_schedule(const std::vector<u32>& uses, u32 keep, u32 buffers) {
    const u32 count = u32(uses.size());
    auto next_use = [&](u32 block, u32 after) {
        for (u32 q = after + 1; q < count; ++q)
            if (uses[q] == block) return q;
        return count;
    };
    Model m;
    std::map<u32, u32> kept;  // block, job
    for (u32 p = 0; p < count; ++p) {
        auto found = kept.find(uses[p]);
        u32 job = u32(m.jobs.size());
        if (found != kept.end()) {
            job = found->second;
            kept.erase(found);
        } else {
            if (kept.size() == keep) {
                auto farthest = std::max_element(kept.begin(), kept.end(), [&](auto& a, auto& b) {
                    return next_use(a.first, p) < next_use(b.first, p);
                });
                kept.erase(farthest);
            }
            m.jobs.push_back({uses[p], p, p, 0});
        }
        m.jobs[job].last_use = p;
        m.job_at.push_back(job);
        if (next_use(uses[p], p) < count) kept[uses[p]] = job;
    }
    for (u32 j = 0; j < m.jobs.size(); ++j) {
        std::vector<u32> lasts;
        for (u32 i = 0; i < j; ++i) lasts.push_back(m.jobs[i].last_use);
        std::sort(lasts.begin(), lasts.end(), std::greater<u32>());
        m.jobs[j].start_use = lasts.size() < buffers ? 0 : lasts[buffers - 1] + 1;
    }
    return m;
}

TEST(CisoPlanSchedule, SameJobsAsThePlainRules) {
    std::mt19937 random(23);
    for (u32 round = 0; round < 300; ++round) {
        // Few blocks (many returns, many given up) to many (mostly first uses).
        const u32 blocks = 2 + random() % (round % 3 == 0 ? 12 : 200);
        const std::vector<u32> uses =
            random_uses(random, 1 + random() % 400, blocks, 2 + round % 6);
        const u32 keep = 1 + random() % (round % 2 == 0 ? 4 : 60);
        const u32 buffers = keep + random() % 10;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", keep " << keep << ", buffers " << buffers);
        const Model m = model_schedule(uses, keep, buffers);
        CisoPlanSchedule s;
        ASSERT_EQ(ciso_plan_schedule(uses.data(), u32(uses.size()), keep, buffers, &s), 0u);
        ASSERT_EQ(s.job_count, m.jobs.size());
        for (u32 j = 0; j < s.job_count; ++j) {
            ASSERT_EQ(s.jobs[j].block, m.jobs[j].block) << j;
            ASSERT_EQ(s.jobs[j].first_use, m.jobs[j].first_use) << j;
            ASSERT_EQ(s.jobs[j].last_use, m.jobs[j].last_use) << j;
            ASSERT_EQ(s.jobs[j].start_use, m.jobs[j].start_use) << j;
        }
        EXPECT_EQ(std::vector<u32>(s.job_at, s.job_at + uses.size()), m.job_at);
        ciso_plan_schedule_free(&s);
    }
}

}  // namespace
