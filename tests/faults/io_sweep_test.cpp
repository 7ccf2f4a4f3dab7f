// File failure sweeps: the n-th file operation of a run (create, open, mkdir, read, write,
// set-time, close, rename of the files it reads and writes) fails, in each way a file system
// fails, for n = 1, 2, ... until a run completes. A failed run names an error, reports no
// success, changes none of its sources and leaves no output behind; a run that succeeds has
// written everything right.
#include <gtest/gtest.h>

#include "tests/faults/scenarios.h"
#include "tests/faults/sweep.h"

namespace {

constexpr Expectation any_error{false, false};

struct Case {
    const char* name;
    std::unique_ptr<Scenario> (*make)();
    std::uint64_t ci_stride;
};

std::unique_ptr<Scenario> launcher() { return launcher_scenario(err::success); }
std::unique_ptr<Scenario> extract() { return ciso_extract_scenario(); }
std::unique_ptr<Scenario> pack() { return ciso_pack_scenario(false); }
std::unique_ptr<Scenario> pack_split() { return ciso_pack_scenario(true); }

const Case cases[] = {
    {"launcher", launcher, 5},
    {"ciso_extract", extract, 5},
    {"ciso_pack", pack, 5},
    {"ciso_pack_split", pack_split, 5},
};

constexpr fault::IoMode modes[] = {fault::IoMode::access_denied, fault::IoMode::disk_full,
                                   fault::IoMode::short_write, fault::IoMode::end_of_data};

class IoSweep : public testing::TestWithParam<std::tuple<Case, fault::IoMode>> {};

TEST_P(IoSweep, NoFailureIsLostOrLeftBehind) {
    const auto& [c, mode] = GetParam();
    SweepFixture::get();
    std::unique_ptr<Scenario> scenario = c.make();
    const std::uint64_t stride = sweep_stride(c.ci_stride);
    const SweepFigures figures = sweep(
        io_hooks(mode), stride, [&] { scenario->run(); },
        [&](const fault::Tally& tally) { return scenario->judge(tally, any_error); });
    report(std::string(c.name) + ", " + fault::io_mode_name(mode), stride, figures);
}

std::string case_name(const testing::TestParamInfo<IoSweep::ParamType>& param) {
    std::string mode = fault::io_mode_name(std::get<1>(param.param));
    for (char& ch : mode)
        if (ch == ' ') ch = '_';
    return std::string(std::get<0>(param.param).name) + "_" + mode;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, IoSweep,
                         testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(modes)),
                         case_name);

}  // namespace
