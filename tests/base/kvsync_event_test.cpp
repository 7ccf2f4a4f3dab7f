#include "base/kvsync_event.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/kvsync_event_platform.h"
#include "tests/base/kvsync_test_support.h"

namespace {

// A wait with a zero timeout polls the event without blocking.
bool is_set(kvsync_event_node_t* node) {
    return kvsync_os_event_wait(kvsync_event_handle(node), 0, false) == kvsync_os_wait_t::signalled;
}

class KvsyncEvent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(node, nullptr); }
    void TearDown() override { kvsync_event_put(node); }
    kvsync_event_node_t* node = kvsync_event_get();
    kvsync_pin_c pin;
};

TEST_F(KvsyncEvent, ArmingWithACancelledPinSetsTheEventAtOnce) {
    pin.cancel();
    kvsync_event_arm(node, &pin);
    EXPECT_TRUE(is_set(node));
    EXPECT_EQ(node->fired.load(), 1);
    kvsync_event_disarm(node, &pin);
    EXPECT_FALSE(is_set(node));
    EXPECT_EQ(node->armed, 0);
    EXPECT_EQ(node->fired.load(), 0);
}

TEST_F(KvsyncEvent, CancellingOnAnotherThreadSetsTheEvent) {
    kvsync_event_arm(node, &pin);
    EXPECT_FALSE(is_set(node));
    // The join guarantees that the cancel has finished before the wait begins.
    std::thread([&] { pin.cancel(); }).join();
    EXPECT_EQ(kvsync_os_event_wait(kvsync_event_handle(node), kvsync_test_wait_ms, false),
              kvsync_os_wait_t::signalled);
    kvsync_event_disarm(node, &pin);
    EXPECT_FALSE(is_set(node));
}

TEST_F(KvsyncEvent, DisarmedNodeIsNotTouchedByALaterCancel) {
    kvsync_event_arm(node, &pin);
    kvsync_event_disarm(node, &pin);
    EXPECT_EQ(node->armed, 0);
    pin.cancel();
    EXPECT_FALSE(is_set(node));
    EXPECT_EQ(node->fired.load(), 0);
}

TEST_F(KvsyncEvent, MissingNodeOrPinDoesNothing) {
    EXPECT_EQ(kvsync_event_handle(nullptr), nullptr);
    kvsync_event_arm(nullptr, &pin);
    kvsync_event_arm(node, nullptr);
    kvsync_event_disarm(nullptr, &pin);
    kvsync_event_disarm(node, nullptr);
    kvsync_event_put(nullptr);
    EXPECT_EQ(node->armed, 0);
    // Neither incomplete call tied the node to the pin, so this cancel must leave the event unset.
    pin.cancel();
    EXPECT_FALSE(is_set(node));
}

}  // namespace
