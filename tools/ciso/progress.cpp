/*
 * Turns a byte count and the elapsed time into one line of text and redraws it in place on
 * standard error. A ProgressBar takes its start time when constructed; update limits how often it
 * draws and has progress_line compose the text, and finish blanks the line again.
 */
#include "tools/ciso/progress.h"

#include "base/clock.h"
#include "base/format.h"

namespace {

constexpr u32 bar_cells = 24;
constexpr u64 ms_per_second = 1000;

// Hours appear only when needed: 65 gives "1:05", 3725 gives "1:02:05".
std::string duration(u64 seconds) {
    char text[32];
    if (seconds >= 3600)
        format_into(text, sizeof text, "%I64u:%02u:%02u", seconds / 3600, u32(seconds / 60 % 60),
                    u32(seconds % 60));
    else
        format_into(text, sizeof text, "%u:%02u", u32(seconds / 60), u32(seconds % 60));
    return text;
}

u64 share(u64 done, u64 total, u64 scale) {
    // The first case also covers a total of 0, and it keeps bar_cells - cells from wrapping when
    // done exceeds total.
    return done >= total ? scale : scaled_share(done, total, scale);
}

// Saturates instead of wrapping.
u64 bytes_per_second(u64 done, u64 elapsed_ms) {
    if (elapsed_ms == 0) return 0;
    // Divides before multiplying, so that a large done does not overflow: 2500 bytes in 2000 ms
    // give 1 * 1000 + 500 * 1000 / 2000 = 1250 bytes per second.
    const u64 whole = done / elapsed_ms;
    if (whole > ~u64(0) / ms_per_second) return ~u64(0);
    return whole * ms_per_second + done % elapsed_ms * ms_per_second / elapsed_ms;
}

}  // namespace

std::string progress_line(u64 done, u64 total, u64 elapsed_ms, u32 width) {
    const u64 cells = share(done, total, bar_cells);
    std::string line = "[" + std::string(cells, '#') + std::string(bar_cells - cells, ' ') + "]";
    char percent[8];
    format_into(percent, sizeof percent, "%4u%%", u32(share(done, total, 100)));
    line.append(percent).append("  ").append(human_size(done)).append(" / ");
    line.append(human_size(total));
    const u64 rate = bytes_per_second(done, elapsed_ms);
    if (rate != 0) {
        line.append("  ").append(human_size(rate)).append("/s");
        // The added second keeps unfinished work from showing "0:00 left"; the division relies on
        // the rate not being 0.
        if (done < total)
            line.append("  ").append(duration((total - done) / rate + 1)).append(" left");
    }
    if (line.size() > width) line.resize(width);
    return line;
}

ProgressBar::ProgressBar(CisoConsole& console, bool enabled, u64 total)
    : console_(console),
      shown_(enabled && console.is_terminal(CisoStream::err)),
      total_(total),
      start_ms_(tick_ms()) {}

void ProgressBar::update(u64 done) {
    if (!shown_) return;
    const u64 now = tick_ms();
    // Without the test of drawn_, the first update would be measured against a time at which
    // nothing was drawn.
    if (drawn_ && now - drawn_ms_ < progress_interval_ms) return;
    drawn_ = true;
    drawn_ms_ = now;
    const std::string line = progress_line(done, total_, now - start_ms_, progress_width);
    // The padding wipes what a longer previous line left behind; progress_line has already cut the
    // text to progress_width, so the subtraction cannot wrap.
    console_.write(CisoStream::err, "\r" + line + std::string(progress_width - line.size(), ' '));
}

void ProgressBar::finish() {
    if (!shown_ || !drawn_) return;
    console_.write(CisoStream::err, "\r" + std::string(progress_width, ' ') + "\r");
    drawn_ = false;
}
