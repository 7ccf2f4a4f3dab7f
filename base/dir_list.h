// Directory listing and tree deletion over the file layer. Directory links (mount points and
// symbolic links) are entries of their own and never directories to descend into.
#pragma once

#include "base/errors.h"
#include "base/types.h"

// The description of an entry or an open handle.
struct FileInfo {
    u32 attributes;  // as the file system reports them
    bool link;       // a reparse point tagged mount point or symbolic link
    bool directory;  // the attributes say directory and it is no link
    u64 size;        // end of file; 0 for directories and links
    u64 creation_time;
    u64 last_access_time;
    u64 last_write_time;
    u64 change_time;
};

// Options of dir_open: how dir_next describes a link.
namespace dir_option {
inline constexpr u32 no_link_info = 0x1;   // no description at all
inline constexpr u32 link_own_info = 0x2;  // the link's own (wins over no_link_info)
}  // namespace dir_option
// Without either option a link is described by its target, or by itself when that fails.

struct dir_enum_t;

// 14 when the enumerator cannot be allocated; `enumerator` is null on every error.
err_t dir_open(dir_enum_t** enumerator, const char16_t* path, u32 options);
// The next entry ("." and ".." are never given): its full path (valid until the next call),
// where its name starts in it, and its description when `info` is given (null when the options
// ask for none). 18 after the last entry; the directory handle is closed with the first error.
err_t dir_next(dir_enum_t* enumerator, const char16_t** full_path, u32* name_start,
               const FileInfo** info);
void dir_close(dir_enum_t* enumerator);

// Describes the path itself (a link is not followed) or, with _follow, what it leads to.
err_t stat_info(const char16_t* path, FileInfo* info);
err_t stat_info_follow(const char16_t* path, FileInfo* info);

// Removes path with everything below it; 0 when it is gone (also when it never existed).
err_t delete_tree(const char16_t* path);
