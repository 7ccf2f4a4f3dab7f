// An allocator for tests: counts its allocations, remembers the last size asked for, and fails
// every one after the first `fail_after`, to drive out-of-memory paths. Blocks live in an inner
// pool.
#pragma once

#include "base/pool.h"

class TestAlloc final : public malloc_i {
public:
    explicit TestAlloc(u32 fail_after_calls = 0xFFFFFFFFu) : fail_after(fail_after_calls) {}

    void* alloc(u32 size) override {
        ++calls;
        last_size = size;
        if (calls > fail_after) return nullptr;
        return pool.alloc(size);
    }

    u32 fail_after;
    u32 calls = 0;
    u32 last_size = 0;
    kv_mp_c pool;
};
