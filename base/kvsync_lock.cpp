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
