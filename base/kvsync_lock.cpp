#include "base/kvsync_lock.h"

namespace {

inline void cpu_relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

// A test-and-set lock with a relaxing spin; its holders keep it for a few instructions only.
void kvsync_lock(kvsync_lock_t* lock) {
    for (;;) {
        u32 expected = 0;
        if (lock->state.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
            return;
        while (lock->state.load(std::memory_order_relaxed) != 0) cpu_relax();
    }
}

void kvsync_unlock(kvsync_lock_t* lock) { lock->state.store(0, std::memory_order_release); }

namespace {

constexpr u32 addr_lock_slots = 16;
kvsync_lock_t addr_locks[addr_lock_slots];

// Thomas Wang's 32-bit integer hash.
u32 thread_hash(u32 x) {
    u32 h = ~x + (x << 15);
    h ^= h >> 12;
    h *= 5;
    h ^= h >> 4;
    h *= 2057;
    h ^= h >> 16;
    return h;
}

kvsync_lock_t* addr_lock_of(const void* address) {
    return &addr_locks[thread_hash(u32(reinterpret_cast<uintptr_t>(address))) % addr_lock_slots];
}

}  // namespace

void kvsync_addr_lock(const void* address) { kvsync_lock(addr_lock_of(address)); }
void kvsync_addr_unlock(const void* address) { kvsync_unlock(addr_lock_of(address)); }
