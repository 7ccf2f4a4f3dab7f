// The run's temporary directory, "BASE-TIME" in the temporary folder. The launcher creates it
// itself, under a name that does not exist yet, so that it never extracts into, nor removes, a
// folder it did not make (two launchers started within one tick of the clock compute the same
// first name). Levels of the temporary folder that are missing are created first and removed
// again at the end: what the run created, and only that.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "launcher/launcher_system.h"

// Names tried before the creation gives up: BASE-TIME, BASE-(TIME+1), ...
inline constexpr u32 temp_name_attempts = 100;
// How long the removal tries again while something still uses the directory.
inline constexpr u32 temp_removal_retry_ms = 10000;

struct TempDirectory {
    char16_t* parent;  // the temporary folder, completed
    const char16_t* base_name;
    i64 time;
    const char16_t* path;  // the first name until the directory is created, then its own
    bool created;
    // The levels of the parent this run created, outermost first, each as the length of the
    // parent's prefix that names it.
    u32* created_levels;
    u32 created_count;
};

// Names the first candidate, PARENT\BASE-TIME, from `pool`; nothing is created. False when the
// pool fails.
bool temp_directory_name(malloc_i& pool, const char16_t* parent, const char16_t* base_name,
                         i64 time, TempDirectory* dir);

// Creates the missing levels of the parent, then the directory under the first of
// temp_name_attempts names that does not exist; `path` is then the directory's. 80 when a
// file stands where a level should be, 183 when every name exists, 14 when the pool fails,
// else the file system's error.
err_t temp_directory_create(malloc_i& pool, TempDirectory* dir);

// Removes the directory, when it was created, through the system's tree deletion; while an
// entry is still in use it tries again for up to `retry_limit_ms`, saying so on the diagnostic
// output, as it does for a removal that fails. Then removes the levels the run created,
// innermost first, as long as they are empty.
void temp_directory_remove(LauncherSystem& system, TempDirectory* dir, u32 retry_limit_ms);
