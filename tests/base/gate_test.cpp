/*
 * Exercises a counting gate whose signed count gives the free permits when positive and the
 * waiting threads when negative. gate_post leaves a permit or serves the oldest waiter; gate_wait
 * takes one, or returns false on a timeout or a cancelled pin. The tests end by checking that the
 * count and the waiter queue agree again.
 */
#include "base/gate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/base/kvsync_test_support.h"

namespace {

void expect_empty_queue(const kvsync_gate_t& gate) {
    EXPECT_EQ(gate.oldest, nullptr);
    EXPECT_EQ(gate.newest, nullptr);
}

TEST(Gate, PostsAreTakenAndAnEmptyGateTimesOut) {
    kvsync_gate_t gate{};
    gate_post(&gate);
    gate_post(&gate);
    EXPECT_EQ(gate.count.load(), 2);
    EXPECT_TRUE(gate_wait(&gate, nullptr, 0));
    // A permit is at hand, so even a wait without a timeout returns at once.
    EXPECT_TRUE(gate_wait(&gate, nullptr, kvsync_no_timeout));
    EXPECT_FALSE(gate_wait(&gate, nullptr, 0));
    EXPECT_EQ(gate.count.load(), 0);
    expect_empty_queue(gate);
}

TEST(Gate, WaitersAreServedOldestFirst) {
    constexpr int waiters = 3;
    kvsync_gate_t gate{};
    kvsync_lock_t log_lock{};
    std::vector<int> order;
    std::thread threads[waiters];
    for (int i = 0; i < waiters; ++i) {
        threads[i] = std::thread([&, i] {
            if (!gate_wait(&gate, nullptr, kvsync_test_wait_ms)) return;
            kvsync_lock(&log_lock);
            order.push_back(i);
            kvsync_unlock(&log_lock);
        });
        // Each thread must be queued before the next one starts; otherwise their arrival order,
        // and so the expected order, would be left to the scheduler.
        EXPECT_TRUE(eventually([&] { return gate.count.load() == -(i + 1); }));
    }
    for (int i = 0; i < waiters; ++i) {
        gate_post(&gate);
        // Waits for the log entry before posting again, since two woken threads could log in
        // either order.
        EXPECT_TRUE(eventually([&] {
            kvsync_lock(&log_lock);
            const bool logged = order.size() == size_t(i + 1);
            kvsync_unlock(&log_lock);
            return logged;
        }));
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(gate.count.load(), 0);
    expect_empty_queue(gate);
}

TEST(Gate, ACancelledPinEndsTheWaitAndGivesThePlaceBack) {
    kvsync_gate_t gate{};
    kvsync_pin_c cancelled;
    cancelled.cancel();
    EXPECT_FALSE(gate_wait(&gate, &cancelled, kvsync_no_timeout));
    EXPECT_EQ(gate.count.load(), 0);

    kvsync_pin_c pin;
    bool took = true;
    std::thread waiter([&] { took = gate_wait(&gate, &pin, kvsync_no_timeout); });
    // A count of -1 shows the thread is queued, so the cancel meets a real wait.
    EXPECT_TRUE(eventually([&] { return gate.count.load() == -1; }));
    pin.cancel();
    waiter.join();
    EXPECT_FALSE(took);
    EXPECT_EQ(gate.count.load(), 0);
    expect_empty_queue(gate);
    gate_post(&gate);
    EXPECT_TRUE(gate_wait(&gate, &pin, 0));  // a permit at hand is taken even with a cancelled pin
}

TEST(Gate, ATimeoutRacingWithAPostLeavesThePermitAccountedFor) {
    for (int round = 0; round < 500; ++round) {
        kvsync_gate_t gate{};
        kvsync_pin_c pin;
        std::thread poster([&] {
            gate_post(&gate);
            if (round % 3 == 0) pin.cancel();
        });
        // The timeout alternates between 0 and 1, and every third round adds a cancel, to vary
        // which side wins.
        const bool took = gate_wait(&gate, &pin, u32(round % 2));
        poster.join();
        // The permit was either taken by the wait or is still in the gate's count.
        ASSERT_EQ(int(took) + gate.count.load(), 1) << round;
        expect_empty_queue(gate);
    }
}

}  // namespace
