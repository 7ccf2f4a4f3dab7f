// The progress bar of long commands (pack, verify), on standard error while it is a terminal:
// the share done as a bar and percentage, bytes done and total, the rate and the time left.
#pragma once

#include <string>

#include "base/types.h"
#include "tools/ciso/cli.h"

inline constexpr u32 progress_width = 79;  // stays on one line of an 80-column terminal
inline constexpr u64 progress_interval_ms = 200;

// The bar's text for `done` of `total` bytes after `elapsed_ms`, at most `width` characters:
// "[#####     ]  50%  1.0 MiB / 2.0 MiB  4.0 MiB/s  0:01 left". The rate and time left are
// left out until there is any rate to show.
std::string progress_line(u64 done, u64 total, u64 elapsed_ms, u32 width);

class ProgressBar {
public:
    // Shown only when `enabled` and standard error is a terminal.
    ProgressBar(CisoConsole& console, bool enabled, u64 total);
    // Redraws at most every progress_interval_ms.
    void update(u64 done);
    // Erases the bar, leaving the line for whatever is written next.
    void finish();

private:
    CisoConsole& console_;
    bool shown_;
    u64 total_;
    u64 start_ms_;
    u64 drawn_ms_ = 0;
    bool drawn_ = false;
};
