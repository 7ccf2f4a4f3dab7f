// What the system reports about the process, read into the caller's buffer. Each function
// returns the units of the answer without terminator, or the capacity when it does not fit
// (the buffer then holds nothing usable), or 0 when the system has no answer.
#pragma once

#include "base/pool.h"
#include "base/types.h"

// The first buffer asked with holds 300 units with the terminator; buffers grow up to the
// system's path limit, 32767 units and the terminator.
inline constexpr u32 fact_capacity = 300;
inline constexpr u32 fact_capacity_max = 32768;

u32 system_module_path(char16_t* buffer, u32 capacity);
u32 system_current_directory(char16_t* buffer, u32 capacity);
// The current directory of drive X as the system reports it for 'X:.'.
u32 system_drive_directory(char16_t drive, char16_t* buffer, u32 capacity);
u32 system_computer_name(char16_t* buffer, u32 capacity);

// Hands the environment block ("name=value" texts, each terminated, ending with an empty
// text) to `use`; the block lives during the call only. Without an environment `use` is not
// called.
using environment_use_fn = void (*)(const char16_t* block, void* context);
void system_environment(environment_use_fn use, void* context);

// The answer of read(buffer, capacity) in a block from `allocator`: asked with fact_capacity
// units first and with twice as many while it does not fit, up to fact_capacity_max. Null when
// the system has no answer, when it does not fit even then, or when the allocator fails.
template <class Read>
char16_t* system_text_alloc(malloc_i& allocator, Read read) {
    for (u32 capacity = fact_capacity;; capacity *= 2) {
        if (capacity > fact_capacity_max) capacity = fact_capacity_max;
        auto* buffer = static_cast<char16_t*>(allocator.alloc(capacity * sizeof(char16_t)));
        if (buffer == nullptr) return nullptr;
        const u32 n = read(buffer, capacity);
        if (n == 0) return nullptr;
        if (n < capacity) return buffer;
        if (capacity == fact_capacity_max) return nullptr;
    }
}
