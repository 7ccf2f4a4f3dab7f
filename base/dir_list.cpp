/*
 * Lists a directory entry by entry and describes files by path. Opening resolves the full path,
 * opens the directory and hands its handle to a listing; each step then writes the entry's name
 * behind the directory path in one reusable buffer. That buffer and both descriptions belong to
 * the enumerator, so results last only until the next step or the close. Link or directory is
 * decided in one place, from the attributes and the reparse tag.
 */
#include "base/dir_list.h"

#include <cstdlib>

#include "base/dir_list_platform.h"
#include "base/path.h"
#include "base/pool.h"
#include "base/str.h"

struct dir_enum_t {
    u32 options;
    dir_listing_t* listing;
    char16_t* path;  // the directory's full path ending in "\", then the current name
    // Units allocated for path, terminator included.
    u32 capacity;
    // Units of path up to and including the separator; names are written from here.
    u32 prefix;
    FileInfo current;
    FileInfo target;  // what the current link leads to
};

namespace {

constexpr u32 first_name_room = 260;

bool is_dot_entry(const char16_t* name, u32 units) {
    return (units == 1 && name[0] == u'.') || (units == 2 && name[0] == u'.' && name[1] == u'.');
}

// Makes space for the prefix, the given units and a terminator, keeping the text already there.
// The buffer may move, which ends earlier pointers into it. With prefix 0, 5 units need 6 and get
// 266, so most longer names that follow need no new block.
bool make_room(dir_enum_t* e, u32 units) {
    const u64 needed = u64(e->prefix) + units + 1;
    if (needed <= e->capacity) return true;
    const u64 capacity = needed + first_name_room;
    if (capacity * sizeof(char16_t) > 0x7FFFFFFFu) return false;
    auto* grown = static_cast<char16_t*>(std::realloc(e->path, capacity * sizeof(char16_t)));
    if (grown == nullptr) return false;
    e->path = grown;
    e->capacity = u32(capacity);
    return true;
}

// The directory's full path ending in one separator.
err_t set_prefix(dir_enum_t* e, const char16_t* path) {
    kv_mp_c pool;
    const char16_t* full = full_path(pool, nullptr, path);
    if (full == nullptr) return pool.failures > 0 ? err::out_of_memory : err::invalid_name;
    const u32 length = str::len(full);
    const bool separated = length > 0 && full[length - 1] == u'\\';
    // The prefix is still 0 here, so the request covers the whole path and a separator that may
    // have to be added.
    if (!make_room(e, length + 1)) return err::out_of_memory;
    str::move_units(e->path, full, length);
    if (!separated) e->path[length] = u'\\';
    e->prefix = separated ? length : length + 1;
    e->path[e->prefix] = 0;
    return err::success;
}

err_t open_listing(dir_enum_t* e) {
    using namespace file_access;
    kv_handle_t handle = handle_invalid;
    err_t error = nt_create(
        e->path, read_data | read_attributes | read_ea | read_control | synchronize,
        file_share::all, 0, file_disposition::open,
        file_option::directory_file | file_option::synchronous_io_nonalert, &handle, nullptr);
    if (error != err::success) return error;
    // Only success matters: the description is dropped, but a directory that cannot be described
    // is not listed.
    FileInfo self;
    error = describe_handle(handle, &self);
    if (error != err::success) {
        handle_close(handle);
        return error;
    }
    // From here the listing owns the handle, even on failure, so it must not be closed again.
    return dir_listing_start(handle, &e->listing);
}

// The path must already hold the current name, because a link's target is opened through it.
const FileInfo* info_of_current(dir_enum_t* e) {
    if (!e->current.link || (e->options & dir_option::link_own_info)) return &e->current;
    if (e->options & dir_option::no_link_info) return nullptr;
    return stat_info_follow(e->path, &e->target) == err::success ? &e->target : &e->current;
}

err_t describe_path(const char16_t* path, u32 options, FileInfo* info) {
    *info = {};
    kv_handle_t handle = handle_invalid;
    err_t error = nt_create(
        path, file_access::read_attributes | file_access::read_ea | file_access::synchronize,
        file_share::all, 0, file_disposition::open, file_option::synchronous_io_nonalert | options,
        &handle, nullptr);
    if (error != err::success) return error;
    error = describe_handle(handle, info);
    handle_close(handle);
    return error;
}

}  // namespace

void describe(FileInfo* info, u32 attributes, u32 reparse_tag, u64 size, u64 creation,
              u64 last_access, u64 last_write, u64 change) {
    const bool link =
        (attributes & file_attribute::reparse_point) &&
        (reparse_tag == reparse_tag::mount_point || reparse_tag == reparse_tag::symbolic_link);
    // A directory with another reparse tag stays a directory, and its size is still given as 0.
    const bool directory = (attributes & file_attribute::directory) && !link;
    *info = {attributes, link,        directory,  directory || link ? 0 : size,
             creation,   last_access, last_write, change};
}

err_t dir_open(dir_enum_t** enumerator, const char16_t* path, u32 options) {
    *enumerator = nullptr;
    // Zeroed memory matters: the null path lets the first realloc allocate, and lets the error
    // path free it unused.
    auto* e = static_cast<dir_enum_t*>(std::calloc(1, sizeof(dir_enum_t)));
    if (e == nullptr) return err::out_of_memory;
    e->options = options;
    err_t error = set_prefix(e, path);
    if (error == err::success) error = open_listing(e);
    if (error != err::success) {
        std::free(e->path);
        std::free(e);
        return error;
    }
    *enumerator = e;
    return err::success;
}

err_t dir_next(dir_enum_t* e, const char16_t** full_path, u32* name_start, const FileInfo** info) {
    if (full_path != nullptr) *full_path = nullptr;
    if (name_start != nullptr) *name_start = 0;
    if (info != nullptr) *info = nullptr;
    const char16_t* name = nullptr;
    u32 units = 0;
    do {
        const err_t error = dir_listing_next(e->listing, &name, &units, &e->current);
        if (error != err::success) return error;
    } while (is_dot_entry(name, units));
    // On failure the entry has already been taken from the listing, so another call moves on to
    // the one after it.
    if (!make_room(e, units)) return err::out_of_memory;
    str::move_units(e->path + e->prefix, name, units);
    e->path[e->prefix + units] = 0;

    if (full_path != nullptr) *full_path = e->path;
    if (name_start != nullptr) *name_start = e->prefix;
    // Worked out only on request, since following a link costs another open.
    if (info != nullptr) *info = info_of_current(e);
    return err::success;
}

void dir_close(dir_enum_t* e) {
    if (e == nullptr) return;
    dir_listing_end(e->listing);
    std::free(e->path);
    std::free(e);
}

err_t stat_info(const char16_t* path, FileInfo* info) {
    return describe_path(path, file_option::open_reparse_point, info);
}

err_t stat_info_follow(const char16_t* path, FileInfo* info) {
    return describe_path(path, 0, info);
}
