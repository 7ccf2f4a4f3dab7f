// The time to schedule a plan: a walk's block uses turned into decode jobs, for walks of 1,000
// to 350,000 uses (a 700 MiB image in 2 KiB blocks) with the budgets of the default plan memory
// (176 MiB): 38 buffers at 4 MiB blocks (three workers) and 90,096 at 2 KiB (eight workers),
// keeping all but one buffer per worker. The walk goes mostly forward over the blocks and now
// and then jumps anywhere, as a walk over folders whose files lie elsewhere does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image/ciso_plan_schedule.h"

namespace {

std::vector<u32> walk(u32 count) {
    std::mt19937 random(3);
    const u32 blocks = count / 2 + 1;
    std::vector<u32> uses;
    u32 at = 0;
    while (uses.size() < count) {
        at = random() % 5 == 0 ? random() % blocks : (at + random() % 3) % blocks;
        if (uses.empty() || uses.back() != at) uses.push_back(at);
    }
    return uses;
}

void schedule(benchmark::State& state) {
    const std::vector<u32> uses = walk(u32(state.range(0)));
    const bool large = state.range(1) != 0;
    const u32 workers = large ? 8 : 3;
    const u32 buffers = std::min<u32>(large ? 90096 : 38, u32(uses.size()));
    u32 jobs = 0;
    for (auto _ : state) {
        CisoPlanSchedule s;
        if (ciso_plan_schedule(uses.data(), u32(uses.size()), buffers - workers, buffers, &s) != 0)
            state.SkipWithError("out of memory");
        jobs = s.job_count;
        ciso_plan_schedule_free(&s);
    }
    state.counters["jobs"] = jobs;
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

BENCHMARK(schedule)
    ->ArgNames({"uses", "large"})
    ->ArgsProduct({{1000, 10000, 100000, 350000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
