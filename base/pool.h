// Allocators. Functions that produce a text or a small record take a malloc_i from their caller,
// who decides how the memory dies: a pool releases every block at once when it is destroyed,
// the heap allocator hands out blocks the caller frees with free().
#pragma once

#include <atomic>

#include "base/types.h"

// The allocator interface. There is deliberately no release operation and no virtual destructor.
class malloc_i {
public:
    // A block of at least `size` bytes whose first `size` bytes are zero, or null.
    virtual void* alloc(u32 size) = 0;

protected:
    ~malloc_i() = default;
};

// The trailer at the end of every pool block: the list runs from the newest block to the oldest.
struct kv_mp_trailer_t {
    kv_mp_trailer_t* next;
    void* block;
};

struct kv_mp_base_t {
    std::atomic<kv_mp_trailer_t*> head;
    i32 failures;  // alloc calls that found no memory; never reset
};

// A memory pool: one heap block per alloc, all released by free_all or the destructor.
// alloc may run on several threads at once; construction, free_all and destruction may not.
class kv_mp_c : public malloc_i, public kv_mp_base_t {
public:
    kv_mp_c();
    ~kv_mp_c();
    kv_mp_c(const kv_mp_c&) = delete;
    kv_mp_c& operator=(const kv_mp_c&) = delete;

    void* alloc(u32 size) override;
    void free_all();
};

// The pool type of the launcher's run.
class UtPool : public kv_mp_c {};

// Zero-filled blocks of the general-purpose heap; the caller releases each with free().
class kv_heap_ma_c : public malloc_i {
public:
    void* alloc(u32 size) override;
};
