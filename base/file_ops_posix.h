// What the POSIX platform files share: how handles carry descriptors, how paths become POSIX
// names, and how the system's answers are told in the native vocabulary.
#pragma once

#include <sys/stat.h>

#include <climits>

#include "base/file_ops.h"
#include "base/pool.h"

// A handle is its descriptor + 1: descriptor 0 is a valid handle, no descriptor gives 0 or
// all-ones, and no handle gives -1.
constexpr kv_handle_t handle_from_fd(int fd) {
    return fd < 0 ? handle_invalid : kv_handle_t(fd) + 1;
}
constexpr int fd_from_handle(kv_handle_t handle) {
    return handle_valid(handle) && handle <= kv_handle_t(INT_MAX) ? int(handle - 1) : -1;
}

err_t error_from_errno(int error);

// The POSIX name of a path: full_path of it, which must be rooted without a drive or UNC root
// ('\tmp\x' gives "/tmp/x"), in UTF-8. 123 for every other path (drives, UNC roots and the
// native prefixes have no POSIX meaning).
err_t posix_path(malloc_i& allocator, const char16_t* path, char** name);

// The native attribute bits of a file: directory, reparse point for a symbolic link, read-only
// without owner write permission, and normal when none of these applies.
u32 attributes_from_stat(const struct stat& st);
u64 filetime_from_timespec(const timespec& time);
