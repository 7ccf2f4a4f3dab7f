// The system's side of directory listing: raw entries of an open directory, and the
// description of an open handle.
#pragma once

#include "base/dir_list.h"
#include "base/file_ops.h"

struct dir_listing_t;

// Takes over an open directory handle, which the listing closes (also when this fails).
err_t dir_listing_start(kv_handle_t directory, dir_listing_t** listing);
// The next entry as the system lists it ("." and ".." included): its name, not terminated,
// valid until the next call, and its description. 18 after the last entry. The first error
// closes the directory handle; later calls return it again.
err_t dir_listing_next(dir_listing_t* listing, const char16_t** name, u32* units, FileInfo* info);
void dir_listing_end(dir_listing_t* listing);

err_t describe_handle(kv_handle_t handle, FileInfo* info);

// A description from what the system reports: link, directory and size follow from the
// attributes and the reparse tag.
void describe(FileInfo* info, u32 attributes, u32 reparse_tag, u64 size, u64 creation,
              u64 last_access, u64 last_write, u64 change);
