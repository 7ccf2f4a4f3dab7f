// Depth-first removal with an explicit stack of at most 100 saved levels. A directory is first
// simply deleted; only when that fails because it holds entries is it listed, its entries
// deleted (descending into subdirectories while the stack has room), and the deletion tried
// again. The pass flag says that the last listing deleted something: a directory is listed
// again only then, so a directory whose entries cannot be deleted ends with 145 instead of
// being listed forever. Links are deleted as entries (the delete opens the link itself), so
// nothing outside the tree is touched.
#include <cstdlib>

#include "base/dir_list.h"
#include "base/file_ops.h"
#include "base/path.h"
#include "base/pool.h"
#include "base/str.h"

namespace {

constexpr u32 max_saved_levels = 100;

struct level_t {
    char16_t* path;
    dir_enum_t* entries;
    bool pass;
};

bool is_gone(err_t error) {
    return error == err::file_not_found || error == err::path_not_found || error == err::not_found;
}

// Deletes entries of cur until the listing ends (0), an entry fails (its error), or a
// subdirectory is to be descended into (0 with `child` set to its path, a heap text).
err_t delete_entries(level_t& cur, u32 saved, char16_t** child) {
    for (;;) {
        const char16_t* name = nullptr;
        u32 name_start = 0;
        const FileInfo* info = nullptr;
        err_t error = dir_next(cur.entries, &name, &name_start, &info);
        if (error != err::success) return error == err::no_more_entries ? err::success : error;
        if (info != nullptr && info->directory && saved < max_saved_levels) {
            *child = str::heap_dup(name);
            return *child != nullptr ? err::success : err::out_of_memory;
        }
        error = delete_path(name);
        if (error == err::success)
            cur.pass = true;
        else if (!is_gone(error))
            return error;
    }
}

}  // namespace

err_t delete_tree(const char16_t* path) {
    kv_mp_c pool;
    char16_t* top = full_path(pool, nullptr, path);
    if (top == nullptr) return pool.failures > 0 ? err::out_of_memory : err::invalid_name;

    level_t stack[max_saved_levels];
    u32 saved = 0;
    level_t cur{top, nullptr, true};
    for (;;) {
        err_t error = err::success;
        if (cur.entries == nullptr) {
            error = delete_path(cur.path);
            if (error == err::dir_not_empty && cur.pass &&
                dir_open(&cur.entries, cur.path,
                         dir_option::no_link_info | dir_option::link_own_info) == err::success) {
                cur.pass = false;
                error = err::success;
            }
        }
        if (cur.entries != nullptr) {
            char16_t* child = nullptr;
            error = delete_entries(cur, saved, &child);
            if (child != nullptr) {
                stack[saved++] = cur;
                cur = {child, nullptr, true};
                continue;
            }
            dir_close(cur.entries);
            cur.entries = nullptr;
            if (error == err::success) continue;  // delete it now, or list it again
        }

        // cur is done: removed, or failed with error, which stops every level above.
        for (;;) {
            if (error != err::success && is_gone(path_stat(cur.path, nullptr)))
                error = err::success;
            if (saved == 0) return error;
            std::free(cur.path);
            cur = stack[--saved];
            if (error == err::success) {
                cur.pass = true;
                break;
            }
            dir_close(cur.entries);
            cur.entries = nullptr;
        }
    }
}
