#include "base/owner.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/kvsync_lock.h"
#include "base/thread_id.h"

namespace {

// Counts the release operations called on it instead of ending its life.
struct Counted {
    int destroyed = 0;
    int released = 0;
    void destroy() { ++destroyed; }
    void Release() { ++released; }
};

TEST(Owner, EachObjectIsReleasedOnceByWhoeverHoldsItLast) {
    Counted a, b, c;
    {
        destroyed_t<Counted> first(&a);
        *first.out() = &b;  // lending the slot releases what it held
        EXPECT_EQ(a.destroyed, 1);
        destroyed_t<Counted> second(std::move(first));
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(second.get(), &b);
        first.reset(&c);
        first = std::move(second);  // releases c, takes b
        EXPECT_EQ(c.destroyed, 1);
        EXPECT_EQ(b.destroyed, 0);
    }
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(c.destroyed, 1);

    Counted kept;
    {
        ref_t<Counted> reference(&kept);
        EXPECT_EQ(reference.release(), &kept);
    }
    EXPECT_EQ(kept.released, 0);
    { ref_t<Counted> reference(&kept); }
    EXPECT_EQ(kept.released, 1);
    EXPECT_EQ(kept.destroyed, 0);
}

TEST(Owner, LockGuardHoldsTheLockForItsScope) {
    kvsync_lock_t lock{};
    {
        kvsync_lock_guard_t held(&lock);
        EXPECT_EQ(lock.owner.load(), current_thread_id());
    }
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.state.load(), 0u);
}

}  // namespace
