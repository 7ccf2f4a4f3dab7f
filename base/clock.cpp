#include "base/clock.h"

#include "base/clock_platform.h"

namespace {

constexpr u32 top_bit_mask = 0x80000000u;

constinit tick_extension_t fallback{};
std::atomic<tick64_fn> tick64;
std::atomic<u32> tick64_resolved;

}  // namespace

// The wrap bookkeeping changes high before top_bit, and readers take top_bit before high: a
// reader that sees the new top bit also sees the new high word.
u64 tick_extend(tick_extension_t* ext, tick32_fn source) {
    for (;;) {
        const u32 top_bit = ext->top_bit.load();
        const u32 high = ext->high.load();
        const u32 now = source();
        if ((now & top_bit_mask) == top_bit)
            return (u64(high) << 32) + top_bit + (now & ~top_bit_mask);
        kvsync_lock_guard_t held(&ext->lock);
        if (ext->top_bit.load() == top_bit && ext->high.load() == high) {
            if (top_bit != 0) ext->high.store(high + 1);  // the count went past 0xFFFFFFFF
            ext->top_bit.store(top_bit ^ top_bit_mask);
        }
    }
}

u64 tick_ms() {
    if (tick64_resolved.load() == 0) {
        tick64.store(clock_tick64_function());
        tick64_resolved.store(1);
    }
    const tick64_fn system64 = tick64.load();
    return system64 != nullptr ? system64() : tick_extend(&fallback, clock_tick32);
}

void sleep_ms(i32 ms) { clock_sleep(ms < 0 ? 0 : u32(ms)); }
