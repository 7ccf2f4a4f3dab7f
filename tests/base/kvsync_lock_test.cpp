#include "base/kvsync_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/thread_id.h"
#include "tests/base/kvsync_test_support.h"

namespace {

TEST(KvsyncLock, UncontendedLockHoldsTheCallersIdAndUnlockFreesIt) {
    kvsync_lock_t lock{};
    kvsync_lock(&lock);
    EXPECT_EQ(lock.state.load(), uintptr_t(current_thread_id()));
    EXPECT_EQ(lock.owner.load(), current_thread_id());
    kvsync_unlock(&lock);
    EXPECT_EQ(lock.state.load(), 0u);
    EXPECT_EQ(lock.owner.load(), 0u);
}

TEST(KvsyncLock, BlockedThreadsAcquireInTheOrderTheyBeganToWait) {
    constexpr int waiters = 3;
    kvsync_lock_t lock{};
    std::vector<int> order;
    std::thread threads[waiters];
    kvsync_lock(&lock);
    for (int i = 0; i < waiters; ++i) {
        // Read before the thread starts, so that any later change of the state shows that this
        // waiter has queued.
        const uintptr_t before = lock.state.load();
        threads[i] = std::thread([&lock, &order, i] {
            kvsync_lock(&lock);
            // Runs under the lock, which also protects the vector.
            order.push_back(i);
            kvsync_unlock(&lock);
        });
        // Each waiter pushes its record onto the state before the next one starts.
        EXPECT_TRUE(eventually([&] { return lock.state.load() != before; }));
    }
    // Released only after all three waiters were given time to queue, so the order recorded is the
    // order of waiting.
    kvsync_unlock(&lock);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(lock.state.load(), 0u);
}

// Plain counters updated under the lock by several threads: any lost update or overlap shows
// in the total (and ThreadSanitizer sees the accesses).
template <class Lock, class Unlock>
u32 count_under_lock(Lock lock, Unlock unlock) {
    constexpr int threads = 4;
    constexpr u32 rounds = 2000;
    u32 counter = 0;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&] {
            for (u32 i = 0; i < rounds; ++i) {
                // The counter's address serves as the key for the address locks; the lock object
                // version ignores it.
                lock(&counter);
                ++counter;
                unlock(&counter);
            }
        });
    for (std::thread& t : running) t.join();
    // 0 stands for the expected 4 * 2000 = 8000; a short total such as 7999 is returned as it is
    // and appears in the failure message.
    return counter == threads * rounds ? 0 : counter;
}

TEST(KvsyncLock, ExcludesUnderContention) {
    kvsync_lock_t lock{};
    EXPECT_EQ(
        count_under_lock([&](u32*) { kvsync_lock(&lock); }, [&](u32*) { kvsync_unlock(&lock); }),
        0u);
    EXPECT_EQ(lock.state.load(), 0u);
}

TEST(KvsyncLock, AddressLocksExcludeUnderContention) {
    EXPECT_EQ(count_under_lock([](u32* key) { kvsync_addr_lock(key); },
                               [](u32* key) { kvsync_addr_unlock(key); }),
              0u);
}

}  // namespace
