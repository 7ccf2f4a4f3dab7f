// Listing with readdir on the directory's descriptor; each entry is described by fstatat
// without following links, so a symbolic link is a link entry (tag symbolic link). An entry
// that vanishes between the two calls is described by its directory-entry type alone.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/dir_list_platform.h"
#include "base/file_ops_posix.h"
#include "base/str.h"

// Turns an open directory handle into a sequence of entries, one for each dir_listing_next call,
// and describes a single open handle through the same stat mapping. dir_listing_start takes the
// handle over whether it succeeds or fails; on success the DIR stream owns the descriptor. The end
// of the directory or a read error closes the stream and is stored, so later calls return the same
// code. dir_listing_end is still needed after that, to free the listing.
struct dir_listing_t {
    DIR* dir;
    err_t final_error;
    char16_t name[NAME_MAX + 1];  // a UTF-8 name never needs more UTF-16 units than bytes
};

namespace {

void describe_stat(FileInfo* info, const struct stat& st) {
    // The 0 after the size is the creation time, which is not taken from struct stat.
    describe(info, attributes_from_stat(st), S_ISLNK(st.st_mode) ? reparse_tag::symbolic_link : 0,
             u64(st.st_size), 0, filetime_from_timespec(st.st_atim),
             filetime_from_timespec(st.st_mtim), filetime_from_timespec(st.st_ctim));
}

void describe_type(FileInfo* info, unsigned char type) {
    if (type == DT_DIR)
        describe(info, file_attribute::directory, 0, 0, 0, 0, 0, 0);
    else if (type == DT_LNK)
        describe(info, file_attribute::reparse_point, reparse_tag::symbolic_link, 0, 0, 0, 0, 0);
    else
        describe(info, file_attribute::normal, 0, 0, 0, 0, 0, 0);
}

err_t finish(dir_listing_t* listing, err_t error) {
    closedir(listing->dir);
    listing->dir = nullptr;
    listing->final_error = error;
    return error;
}

}  // namespace

err_t dir_listing_start(kv_handle_t directory, dir_listing_t** listing) {
    *listing = nullptr;
    const int fd = fd_from_handle(directory);
    auto* made = static_cast<dir_listing_t*>(std::malloc(sizeof(dir_listing_t)));
    DIR* dir = made != nullptr ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        // errno is read first because free and handle_close may change it.
        const err_t error = made == nullptr ? err::out_of_memory : error_from_errno(errno);
        std::free(made);
        handle_close(directory);
        return error;
    }
    made->dir = dir;
    made->final_error = err::success;
    *listing = made;
    return err::success;
}

err_t dir_listing_next(dir_listing_t* listing, const char16_t** name, u32* units, FileInfo* info) {
    if (listing->dir == nullptr) return listing->final_error;
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = readdir(listing->dir);
    if (entry == nullptr)
        return finish(listing, errno != 0 ? error_from_errno(errno) : err::no_more_entries);
    struct stat st;
    // The name is looked up relative to the open directory, so no path has to be built.
    if (fstatat(dirfd(listing->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        describe_stat(info, st);
    else
        describe_type(info, entry->d_type);
    *units = str::convert(listing->name, NAME_MAX + 1, entry->d_name, all_units);
    // Keeps the count inside the array, with one unit left for a terminator. The next call
    // overwrites the name.
    if (*units > NAME_MAX) *units = NAME_MAX;
    *name = listing->name;
    return err::success;
}

void dir_listing_end(dir_listing_t* listing) {
    if (listing == nullptr) return;
    // finish has already closed the stream when dir is null.
    if (listing->dir != nullptr) closedir(listing->dir);
    std::free(listing);
}

err_t describe_handle(kv_handle_t handle, FileInfo* info) {
    *info = {};
    struct stat st;
    if (!handle_valid(handle)) return err::invalid_handle;
    if (fstat(fd_from_handle(handle), &st) != 0) return error_from_errno(errno);
    describe_stat(info, st);
    return err::success;
}
