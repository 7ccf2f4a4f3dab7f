#include "launcher/temp_directory.h"

#include "base/clock.h"
#include "base/file_ops.h"
#include "base/format.h"
#include "base/path.h"
#include "base/str.h"
#include "launcher/diagnostics.h"

namespace {

constexpr i32 removal_retry_interval_ms = 250;

bool is_existing_name(err_t error) {
    return error == err::already_exists || error == err::file_exists;
}

// What a running program does to the files it uses: opened without delete sharing, mapped as
// its image, or a file it creates meanwhile.
bool is_in_use(err_t error) {
    return error == err::sharing_violation || error == err::access_denied ||
           error == err::dir_not_empty;
}

// What `call` answers for the first `end` units of `text`, which is cut there for the call.
template <typename Call>
err_t on_prefix(char16_t* text, u32 end, Call call) {
    const char16_t kept = text[end];
    text[end] = 0;
    const err_t error = call(static_cast<const char16_t*>(text));
    text[end] = kept;
    return error;
}

// The directory that the first `end` units of `text` name is there: 0; 80 when it is something
// else.
err_t existing_directory(char16_t* text, u32 end, bool* exists) {
    bool is_directory = false;
    *exists = on_prefix(text, end, [&](const char16_t* path) {
                  return path_stat(path, &is_directory);
              }) == err::success;
    return *exists && !is_directory ? err::file_exists : err::success;
}

// The lengths of the parent's prefixes that name its levels below the root, outermost first;
// the array has room for all of them.
u32 level_ends(const char16_t* parent, u32 root, u32 length, u32* ends) {
    u32 count = 0;
    for (u32 i = root + 1; i <= length; ++i)
        if (i == length || parent[i] == u'\\') {
            if (ends != nullptr) ends[count] = i;
            ++count;
        }
    return count;
}

// Creates the missing levels of the parent, outermost first, and records those it made. A level
// that another process creates meanwhile is used, not recorded.
err_t create_parent_levels(malloc_i& pool, TempDirectory* dir) {
    char16_t* parent = dir->parent;
    u32 length = str::len(parent);
    bool exists = false;
    if (err_t e = existing_directory(parent, length, &exists)) return e;
    if (exists) return err::success;

    u32 root = 0;
    if (err_t e = path_split(parent, &root, nullptr, nullptr, nullptr)) return e;
    while (length > root + 1 && parent[length - 1] == u'\\') parent[--length] = 0;
    const u32 levels = level_ends(parent, root, length, nullptr);
    auto* ends = static_cast<u32*>(pool.alloc(u32(u64(levels) * sizeof(u32))));
    if (ends == nullptr && levels != 0) return err::out_of_memory;
    level_ends(parent, root, length, ends);
    dir->created_levels = ends;

    for (u32 i = 0; i < levels; ++i) {
        if (err_t e = existing_directory(parent, ends[i], &exists)) return e;
        if (exists) continue;
        const err_t error = on_prefix(parent, ends[i], create_directory);
        if (error == err::success) {
            ends[dir->created_count++] = ends[i];
            continue;
        }
        if (!is_existing_name(error)) return error;
        if (err_t e = existing_directory(parent, ends[i], &exists)) return e;
        if (!exists) return error;
    }
    return err::success;
}

const char16_t* candidate(malloc_i& pool, const TempDirectory& dir, i64 time) {
    const char16_t* name = format_alloc(pool, u"%s-%I64i", dir.base_name, time);
    return name != nullptr ? path_join(pool, dir.parent, name) : nullptr;
}

// Tries the tree deletion again while an entry is in use, for up to the limit.
err_t delete_with_retries(LauncherSystem& system, const char16_t* path, u32 retry_limit_ms) {
    err_t error = system.delete_tree(path);
    if (!is_in_use(error)) return error;
    Diagnose(u"temporary directory \"%s\" is in use (error %i), retrying\n", path, i32(error));
    const u64 start = tick_ms();
    while (is_in_use(error) && tick_ms() - start < retry_limit_ms) {
        sleep_ms(removal_retry_interval_ms);
        error = system.delete_tree(path);
    }
    return error;
}

void remove_created_levels(TempDirectory* dir) {
    for (u32 i = dir->created_count; i > 0; --i) {
        const err_t error = on_prefix(dir->parent, dir->created_levels[i - 1], delete_path);
        if (error != err::success) return;  // not empty: the levels above hold it
    }
}

}  // namespace

bool temp_directory_name(malloc_i& pool, const char16_t* parent, const char16_t* base_name,
                         i64 time, TempDirectory* dir) {
    *dir = {};
    dir->base_name = base_name;
    dir->time = time;
    // A parent that cannot be completed stays as it is: creating the directory then fails.
    dir->parent = full_path(pool, nullptr, parent);
    if (dir->parent == nullptr) dir->parent = str::dup(pool, parent);
    if (dir->parent == nullptr) return false;
    dir->path = candidate(pool, *dir, time);
    return dir->path != nullptr;
}

err_t temp_directory_create(malloc_i& pool, TempDirectory* dir) {
    if (err_t e = create_parent_levels(pool, dir)) return e;
    err_t error = err::already_exists;
    for (u32 i = 0; i < temp_name_attempts && is_existing_name(error); ++i) {
        const char16_t* path = i == 0 ? dir->path : candidate(pool, *dir, dir->time + i);
        if (path == nullptr) return err::out_of_memory;
        error = create_directory(path);
        if (error == err::success) {
            dir->path = path;
            dir->created = true;
        }
    }
    return error;
}

void temp_directory_remove(LauncherSystem& system, TempDirectory* dir, u32 retry_limit_ms) {
    if (dir->created) {
        const err_t error = delete_with_retries(system, dir->path, retry_limit_ms);
        if (error != err::success) Diagnose(u"error %i removing \"%s\"\n", i32(error), dir->path);
    }
    remove_created_levels(dir);
}
