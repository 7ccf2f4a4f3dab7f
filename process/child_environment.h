// The environment of a child process: "name=value" texts kept sorted by name without regard to
// ASCII case, one entry per name, in blocks of the owner's pool.
#pragma once

#include "base/pool.h"
#include "base/types.h"

struct ChildEnvironment {
    u32 capacity;  // entries the array holds, its terminating null included
    u32 count;
    const char16_t** entries;  // null until the first variable is set; null-terminated
};

// Sets one variable. `text` is a name, or "name=value" with a null value; an empty value (or
// a name with nothing after its "=") removes the variable. Returns false when memory failed.
bool child_environment_set(malloc_i& pool, ChildEnvironment* env, const char16_t* text,
                           const char16_t* value);

// Empties the environment (it then exists with no entries).
void child_environment_clear(ChildEnvironment* env);
