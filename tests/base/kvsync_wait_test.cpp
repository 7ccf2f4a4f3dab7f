#include "base/kvsync_wait.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/kvsync_event.h"
#include "tests/base/kvsync_test_support.h"

namespace {

TEST(KvsyncWait, ASignalledBlockReturnsAtOnceWithoutAnEvent) {
    kvsync_wait_t wait{};
    kvsync_signal(&wait);
    EXPECT_TRUE(kvsync_wait(&wait, 0, false));
    EXPECT_EQ(wait.node, nullptr);
    kvsync_wait_done(&wait);
}

TEST(KvsyncWait, TimeoutZeroReturnsFalseAndLeavesTheBlockIdle) {
    for (bool alertable : {false, true}) {
        kvsync_wait_t wait{};
        EXPECT_FALSE(kvsync_wait(&wait, 0, alertable));
        EXPECT_EQ(wait.state.load(), 0);
        kvsync_wait_done(&wait);
        EXPECT_EQ(wait.node, nullptr);
    }
}

TEST(KvsyncWait, UnlimitedAndLongWaitsEndWithTheSignal) {
    for (u32 timeout : {kvsync_no_timeout, 0xFFFFFFFFu, kvsync_test_wait_ms}) {
        kvsync_wait_t wait{};
        std::thread signaller([&] {
            // Holds the signal back until the state reads -1. The block starts zeroed and nobody
            // else has touched it by then, so -1 is the waiter's own doing and the signal arrives
            // after the wait has begun.
            eventually([&] { return wait.state.load() == -1; });
            kvsync_signal(&wait);
        });
        EXPECT_TRUE(kvsync_wait(&wait, timeout, true)) << timeout;
        signaller.join();
        kvsync_wait_done(&wait);
    }
}

TEST(KvsyncWait, EventNodesAreReusedFromTheThreadsBucket) {
    kvsync_event_node_t* node = kvsync_event_get();
    ASSERT_NE(node, nullptr);
    EXPECT_NE(kvsync_event_handle(node), nullptr);
    kvsync_event_put(node);
    kvsync_event_node_t* again = kvsync_event_get();
    EXPECT_EQ(again, node);
    kvsync_event_put(again);
}

}  // namespace
