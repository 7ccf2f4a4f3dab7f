// Allocation failure sweeps: the n-th allocation of a run fails, for n = 1, 2, ... until a run
// completes. Each run must end with code 14 named where it failed (or succeed with the right
// result), leave nothing outside its target and release every block it took. A persistent
// sweep fails every allocation from the n-th on, so that the clean-up runs short of memory too.
#include <gtest/gtest.h>

#include "tests/faults/scenarios.h"
#include "tests/faults/sweep.h"

namespace {

struct Case {
    const char* name;
    std::unique_ptr<Scenario> (*make)();
    std::uint64_t ci_stride;
};

std::unique_ptr<Scenario> installer_runs() { return launcher_scenario(err::success); }
std::unique_ptr<Scenario> installer_missing() { return launcher_scenario(err::file_not_found); }
std::unique_ptr<Scenario> extract() { return ciso_extract_scenario(); }
std::unique_ptr<Scenario> pack() { return ciso_pack_scenario(false); }
std::unique_ptr<Scenario> pack_split() { return ciso_pack_scenario(true); }

const Case cases[] = {
    {"launcher", installer_runs, 13},    {"launcher_start_fails", installer_missing, 13},
    {"ciso_extract", extract, 13},       {"ciso_pack", pack, 13},
    {"ciso_pack_split", pack_split, 13},
};

class AllocSweep : public testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(AllocSweep, EveryRunEndsCleanly) {
    const auto& [c, persistent] = GetParam();
    SweepFixture::get();
    std::unique_ptr<Scenario> scenario = c.make();
    const Expectation out_of_memory{true, persistent};
    // A first complete run fills what the process keeps (known folders, the text table).
    fault::alloc_arm(0, false);
    scenario->run();
    scenario->judge(fault::alloc_disarm(), out_of_memory);
    ASSERT_FALSE(HasFailure());

    const std::uint64_t stride = sweep_stride(c.ci_stride);
    const SweepFigures figures = sweep(
        alloc_hooks(persistent), stride, [&] { scenario->run(); },
        [&](const fault::Tally& tally) { return scenario->judge(tally, out_of_memory); });
    report(std::string(c.name) + (persistent ? " (persistent)" : ""), stride, figures);
    // The launcher's own code never uses the throwing allocation, which it could not survive.
    if (std::string(c.name).rfind("launcher", 0) == 0) {
        EXPECT_EQ(figures.throwing, 0u);
    }
}

std::string case_name(const testing::TestParamInfo<AllocSweep::ParamType>& param) {
    return std::string(std::get<0>(param.param).name) +
           (std::get<1>(param.param) ? "_persistent" : "_once");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocSweep,
                         testing::Combine(testing::ValuesIn(cases), testing::Bool()), case_name);

}  // namespace
