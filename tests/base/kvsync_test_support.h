// Bounded polling for the concurrency tests: a broken primitive fails its test instead of
// hanging the binary. The bound only guards against hangs; no test depends on how long
// anything takes.
#pragma once

#include "base/clock.h"

inline constexpr int kvsync_test_max_polls = 20000;

template <class Condition>
bool eventually(Condition done) {
    for (int i = 0; i < kvsync_test_max_polls; ++i) {
        if (done()) return true;
        sleep_ms(1);
    }
    return done();
}

// Timeout of the bounded waits in tests that must not block for ever.
inline constexpr u32 kvsync_test_wait_ms = 20000;
