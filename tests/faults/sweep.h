// The sweep driver: run a scenario with its first, second, ... counted operation failing until
// a run completes without reaching the planned failure, judge every run, and keep the figures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/faults/fault_injector.h"

struct SweepFigures {
    std::uint64_t runs = 0;        // runs with a failure reached
    std::uint64_t operations = 0;  // counted operations of the complete run
    std::set<fault::point_t> points;
    std::map<std::string, std::uint64_t> outcomes;
    std::uint64_t throwing = 0;  // throwing operator new calls of the complete run
};

// Failure points stepped over between runs. CI takes every `ci_stride`-th one (starting with
// the first); KV_FAULT_FULL=1 takes them all.
inline std::uint64_t sweep_stride(std::uint64_t ci_stride) {
    const char* full = std::getenv("KV_FAULT_FULL");
    return full != nullptr && full[0] == '1' ? 1 : ci_stride;
}

struct SweepHooks {
    std::function<void(std::uint64_t fail_at)> arm;
    std::function<fault::Tally()> disarm;
};

// `run` does the work (armed); `judge` checks what it left (disarmed) and names the outcome.
inline SweepFigures sweep(const SweepHooks& hooks, std::uint64_t stride,
                          const std::function<void()>& run,
                          const std::function<std::string(const fault::Tally&)>& judge) {
    SweepFigures figures;
    // A bound far beyond any run here, so that a run that never completes ends the sweep.
    constexpr std::uint64_t run_limit = 1000000;
    for (std::uint64_t fail_at = 1; fail_at < run_limit; fail_at += stride) {
        hooks.arm(fail_at);
        run();
        const fault::Tally tally = hooks.disarm();
        const std::string outcome = judge(tally);
        if (!tally.failed) {
            figures.operations = tally.calls;
            figures.throwing = tally.throwing;
            return figures;
        }
        ++figures.runs;
        figures.points.insert(tally.point);
        ++figures.outcomes[outcome];
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing run: operation " << fail_at << " failed";
            return figures;
        }
    }
    ADD_FAILURE() << "no run completed";
    return figures;
}

inline SweepHooks alloc_hooks(bool persistent) {
    return {[persistent](std::uint64_t at) { fault::alloc_arm(at, persistent); },
            [] { return fault::alloc_disarm(); }};
}

inline SweepHooks io_hooks(fault::IoMode mode) {
    return {[mode](std::uint64_t at) { fault::io_arm(at, mode); },
            [] { return fault::io_disarm(); }};
}

// One line per sweep on standard output, and the same figures as test properties.
inline void report(const std::string& name, std::uint64_t stride, const SweepFigures& figures) {
    std::string outcomes;
    for (const auto& [outcome, count] : figures.outcomes)
        outcomes += (outcomes.empty() ? "" : "; ") + outcome + ": " + std::to_string(count);
    std::printf(
        "[sweep] %s: %llu operations, stride %llu, %llu runs, %zu distinct failure points"
        ", %llu throwing new; %s\n",
        name.c_str(), static_cast<unsigned long long>(figures.operations),
        static_cast<unsigned long long>(stride), static_cast<unsigned long long>(figures.runs),
        figures.points.size(), static_cast<unsigned long long>(figures.throwing), outcomes.c_str());
    testing::Test::RecordProperty("runs", std::to_string(figures.runs));
    testing::Test::RecordProperty("points", std::to_string(figures.points.size()));
}
