/*
 * Drives the pool through its public calls and then reads the list that starts at head and runs
 * through each trailer's next, because that list shows which blocks the pool holds. Blocks from
 * the pool go back together with free_all, while those from the heap allocator and large_alloc are
 * released one by one by the caller.
 */
#include "base/pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "base/large_alloc.h"

namespace {

// Follows plain next pointers from a single load of head, so call it only while no thread is
// allocating.
u32 blocks_on_list(const kv_mp_c& pool) {
    u32 n = 0;
    for (const kv_mp_trailer_t* t = pool.head.load(); t != nullptr; t = t->next) ++n;
    return n;
}

TEST(Pool, BlocksAreZeroedDistinctAndListedNewestFirst) {
    kv_mp_c pool;
    auto* a = static_cast<u8*>(pool.alloc(0));
    auto* b = static_cast<u8*>(pool.alloc(13));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(b[i], 0);
    EXPECT_EQ(pool.head.load()->block, b);
    EXPECT_EQ(pool.head.load()->next->block, a);
    EXPECT_EQ(pool.failures, 0);
}

TEST(Pool, FreeAllEmptiesAndThePoolIsUsableAgain) {
    kv_mp_c pool;
    // Emptying a pool that has never allocated must be harmless.
    pool.free_all();
    EXPECT_EQ(pool.head.load(), nullptr);
    pool.alloc(8);
    pool.alloc(8);
    pool.free_all();
    EXPECT_EQ(pool.head.load(), nullptr);
    ASSERT_NE(pool.alloc(4), nullptr);
    EXPECT_EQ(blocks_on_list(pool), 1u);
}

TEST(Pool, FailedAllocationsAreCountedAndThePoolStillDestroys) {
    kv_mp_c pool;
    // Sizes whose block (rounded, plus the trailer) does not fit 32 bits can never be had.
    EXPECT_EQ(pool.alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(pool.alloc(0xFFFFFFFDu), nullptr);
    EXPECT_EQ(pool.failures, 2);
    EXPECT_EQ(pool.head.load(), nullptr);
    pool.free_all();
    // Emptying the pool does not reset the failure count.
    EXPECT_EQ(pool.failures, 2);
}

TEST(Pool, ConcurrentAllocationsAreEachListedOnce) {
    constexpr int per_thread = 5000;
    kv_mp_c pool;
    std::vector<void*> got[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            // Each thread appends to its own vector, so the pool is the one thing they both
            // change.
            for (int i = 0; i < per_thread; ++i) got[t].push_back(pool.alloc(u32(i % 40)));
        });
    // The walk below needs a list that has stopped growing.
    for (auto& thread : threads) thread.join();
    std::set<void*> listed;
    for (const kv_mp_trailer_t* t = pool.head.load(); t != nullptr; t = t->next)
        EXPECT_TRUE(listed.insert(t->block).second);
    EXPECT_EQ(listed.size(), size_t(2 * per_thread));
    for (auto& blocks : got)
        for (void* block : blocks) EXPECT_EQ(listed.count(block), 1u);
}

TEST(HeapAllocator, GivesZeroedBlocksTheCallerFrees) {
    kv_heap_ma_c heap;
    auto* block = static_cast<u8*>(heap.alloc(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    free(block);
}

TEST(LargeAlloc, PageBlocksAreZeroedAndWritable) {
    for (u32 size : {1u, 4095u, 4096u, 1u << 20}) {
        auto* block = static_cast<u8*>(large_alloc(size));
        ASSERT_NE(block, nullptr) << size;
        if (size >= large_alloc_page_threshold) {
            // Straight from the page service: page-aligned and zero-filled.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u) << size;
            // 997 does not divide the page size, so the probes land at shifting offsets within the
            // pages.
            for (u32 i = 0; i < size; i += 997) EXPECT_EQ(block[i], 0);
        }
        block[size - 1] = 0xAB;
        large_free(block, size);
    }
    large_free(nullptr, 4096);
}

}  // namespace
