#include "base/clock.h"

#include <gtest/gtest.h>

namespace {

// A scripted 32-bit tick source.
u32 scripted_tick;
u32 scripted_source() { return scripted_tick; }

TEST(Clock, TheExtensionKeepsCountingAcrossThe32BitWrap) {
    struct Step {
        u32 tick32;
        u64 expected;
    };
    const Step steps[] = {
        {0x00000010u, 0x00000010u},  {0x7FFFFFFFu, 0x7FFFFFFFu},  {0x80000000u, 0x80000000u},
        {0xFFFFFFF0u, 0xFFFFFFF0u},  {0x00000005u, 0x100000005u}, {0x00000006u, 0x100000006u},
        {0x80000001u, 0x180000001u}, {0xFFFFFFFFu, 0x1FFFFFFFFu}, {0x00000000u, 0x200000000u},
        {0x90000000u, 0x290000000u}, {0x10000000u, 0x310000000u},
    };
    tick_extension_t ext{};
    for (const Step& step : steps) {
        scripted_tick = step.tick32;
        EXPECT_EQ(tick_extend(&ext, scripted_source), step.expected) << std::hex << step.tick32;
        EXPECT_EQ(tick_extend(&ext, scripted_source), step.expected) << "read again";
    }
}

TEST(Clock, TicksDoNotGoBackAndTheTimeOfDayIsPlausible) {
    u64 last = tick_ms();
    for (int i = 0; i < 100; ++i) {
        const u64 now = tick_ms();
        EXPECT_GE(now, last);
        last = now;
    }
    constexpr u64 filetime_2020 = 132223104000000000ull;  // 2020-01-01 00:00 UTC
    EXPECT_GT(now_filetime(), filetime_2020);
}

TEST(Clock, ZeroAndNegativeDelaysReturn) {
    sleep_ms(0);
    sleep_ms(-1);
    // This is the lowest 32-bit value, which has no positive counterpart, so negating it would
    // overflow.
    sleep_ms(-0x7FFFFFFF - 1);
    SUCCEED();
}

}  // namespace
