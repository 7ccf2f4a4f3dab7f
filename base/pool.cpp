/*
 * Each pool block carries a trailer behind the caller's area that links it into a lock-free list,
 * which free_all walks to release everything.
 */
#include "base/pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// The caller's area is rounded so that the trailer behind it is aligned for its pointers
// (4 bytes on the 32-bit target, 8 on 64-bit hosts).
constexpr u32 pool_align = alignof(kv_mp_trailer_t);

}  // namespace

kv_mp_c::kv_mp_c() : kv_mp_base_t{{nullptr}, 0} {}

kv_mp_c::~kv_mp_c() { free_all(); }

void* kv_mp_c::alloc(u32 size) {
    // Computed in 64 bits so that sizes near the 32-bit limit are refused instead of wrapping.
    // With 8-byte pointers, size 5 rounds to 8 and the 16-byte trailer makes 24.
    const u64 rounded = (u64(size) + pool_align - 1) / pool_align * pool_align;
    const u64 total = rounded + sizeof(kv_mp_trailer_t);
    void* block = total <= 0xFFFFFFFFu ? std::malloc(size_t(total)) : nullptr;
    if (block == nullptr) {
        ++failures;
        return nullptr;
    }
    auto* trailer = reinterpret_cast<kv_mp_trailer_t*>(static_cast<char*>(block) + rounded);
    trailer->block = block;
    kv_mp_trailer_t* seen = head.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads seen, so the link has to be set again on each try.
        trailer->next = seen;
    } while (!head.compare_exchange_weak(seen, trailer, std::memory_order_release,
                                         std::memory_order_relaxed));
    std::memset(block, 0, size);
    return block;
}

void kv_mp_c::free_all() {
    kv_mp_trailer_t* trailer = head.exchange(nullptr, std::memory_order_acquire);
    while (trailer != nullptr) {
        // The trailer lies inside the block being freed, so its link is read first.
        kv_mp_trailer_t* next = trailer->next;
        std::free(trailer->block);
        trailer = next;
    }
}

void* kv_heap_ma_c::alloc(u32 size) { return std::calloc(size, 1); }
