#include "tools/ciso/progress.h"

#include <gtest/gtest.h>

#include "tests/tools/ciso_run.h"
#include "tools/ciso/cli.h"

namespace {

constexpr u64 mib = 1 << 20;

TEST(CisoProgress, Line) {
    const struct {
        u64 done, total, elapsed_ms;
        const char* line;
    } cases[] = {
        {0, 100 * mib, 0, "[                        ]   0%  0 bytes / 100.0 MiB"},
        {50 * mib, 100 * mib, 10000,
         "[############            ]  50%  50.0 MiB / 100.0 MiB  5.0 MiB/s  0:11 left"},
        {100 * mib, 100 * mib, 20000,
         "[########################] 100%  100.0 MiB / 100.0 MiB  5.0 MiB/s"},
        // An hour and more left; the rate has no decimals to lose.
        {1 * mib, 4000 * mib, 1000,
         "[                        ]   0%  1.0 MiB / 3.9 GiB  1.0 MiB/s  1:06:40 left"},
        // Nothing to do is all done.
        {0, 0, 5, "[########################] 100%  0 bytes / 0 bytes"},
        // The largest sizes overflow neither the share nor the rate, which saturates.
        {~u64(0) / 2, ~u64(0), 1,
         "[###########             ]  49%  8.0 EiB / 16.0 EiB  16.0 EiB/s  0:01 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_line(c.done, c.total, c.elapsed_ms, 200), c.line) << c.line;
    EXPECT_EQ(progress_line(50 * mib, 100 * mib, 10000, 30).size(), 30u);
}

TEST(CisoProgress, DrawnOnlyOnATerminal) {
    for (bool terminal : {false, true}) {
        CapturedConsole console;
        console.terminal = terminal;
        ProgressBar bar(console, true, 1000);
        bar.update(500);
        bar.finish();
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err.empty(), !terminal);
        if (terminal) {
            EXPECT_NE(console.err.find(" 50%"), std::string::npos) << console.err;
            EXPECT_EQ(console.err.back(), '\r');  // erased, the cursor back at the line start
        }
    }
    CapturedConsole quiet;
    quiet.terminal = true;
    ProgressBar bar(quiet, false, 1000);
    bar.update(500);
    bar.finish();
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
