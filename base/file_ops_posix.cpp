// The POSIX counterpart of the native file layer.
//
// Paths: a full path rooted without a drive ('\tmp\x') is the POSIX path "/tmp/x"; paths with a
// drive or UNC root give 123. Handles: a handle is its descriptor + 1 (see file_ops_posix.h).
// The native create maps its numbers onto open(2): read data or execute access opens for
// reading, write or append data for writing; without data access the descriptor is O_PATH
// (enough to stat it), except with write access to attributes, which needs a real descriptor
// for futimens and fchmod. Directories are opened read-only whatever the access, and made with
// mkdir. Dispositions map onto O_CREAT, O_EXCL and O_TRUNC; opening a reparse point itself is
// O_NOFOLLOW; new files are read-only (0444) when the read-only attribute is asked for. POSIX
// has no share modes, no unbuffered or asynchronous opens in the same sense and no hidden or
// system attributes: those numbers change nothing. Deleting uses unlink or rmdir on the name
// (no descriptor is needed, and the mode of a file never keeps it from being unlinked).
#include "base/file_ops_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/calendar.h"
#include "base/path.h"
#include "base/str.h"

namespace {

constexpr u64 seconds_1601_to_1970 = 11644473600ull;
constexpr u64 ticks_per_second = 10000000ull;

struct errno_code_t {
    int error;
    err_t code;
};
constexpr errno_code_t errno_codes[] = {
    {ENOENT, err::file_not_found},
    {ENOTDIR, err::path_not_found},
    {EMFILE, err::too_many_open_files},
    {ENFILE, err::too_many_open_files},
    {EACCES, err::access_denied},
    {EPERM, err::access_denied},
    {EISDIR, err::access_denied},
    {EBADF, err::invalid_handle},
    {ENOMEM, err::out_of_memory},
    {EXDEV, err::not_same_device},
    {EROFS, err::write_protect},
    {ETXTBSY, err::sharing_violation},
    {EINVAL, err::invalid_parameter},
    {EPIPE, err::broken_pipe},
    {ENOSPC, err::disk_full},
    {EDQUOT, err::disk_full},
    {ENOTEMPTY, err::dir_not_empty},
    {EBUSY, err::busy},
    {EEXIST, err::already_exists},
    {ENAMETOOLONG, err::filename_too_long},
    {EFBIG, err::file_too_large},
    {EIO, err::io_device},
    {ELOOP, err::cant_resolve_filename},
    {EOPNOTSUPP, err::not_supported},
};

err_t last_error() { return error_from_errno(errno); }

bool has(u32 bits, u32 wanted) { return (bits & wanted) != 0; }

// open(2) flags for everything but creation.
int access_flags(u32 access, u32 options) {
    using namespace file_access;
    const bool read = has(access, read_data | execute);
    const bool write = has(access, write_data | append_data);
    int flags = O_CLOEXEC;
    if (has(options, file_option::open_reparse_point)) flags |= O_NOFOLLOW;
    if (has(options, file_option::directory_file))
        return flags | O_DIRECTORY | (read || write ? O_RDONLY : O_PATH);
    if (read && write) return flags | O_RDWR;
    if (write) return flags | O_WRONLY;
    if (read || has(access, write_attributes | write_ea)) return flags | O_RDONLY;
    return flags | O_PATH;
}

struct attempt_t {
    int creation;  // O_CREAT, O_EXCL, O_TRUNC
    u32 action;
};

// The open as the disposition asks; the "create or ..." dispositions try to create first, so
// that the action is known.
int open_as(const char* name, int flags, mode_t mode, u32 disposition, u32* action) {
    const int truncate = (flags & O_ACCMODE) != O_RDONLY && !(flags & O_PATH) ? O_TRUNC : 0;
    attempt_t first{0, create_action::opened}, then{-1, 0};
    switch (disposition) {
        case file_disposition::open:
            break;
        case file_disposition::create:
            first = {O_CREAT | O_EXCL, create_action::created};
            break;
        case file_disposition::open_if:
            first = {O_CREAT | O_EXCL, create_action::created};
            then = {0, create_action::opened};
            break;
        case file_disposition::overwrite:
            first = {truncate, create_action::overwritten};
            break;
        case file_disposition::overwrite_if:
        case file_disposition::supersede:
            first = {O_CREAT | O_EXCL, create_action::created};
            then = {truncate, disposition == file_disposition::supersede
                                  ? create_action::superseded
                                  : create_action::overwritten};
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    int fd = open(name, flags | first.creation, mode);
    *action = first.action;
    if (fd < 0 && errno == EEXIST && then.creation >= 0) {
        fd = open(name, flags | then.creation, mode);
        *action = then.action;
    }
    return fd;
}

// Directories are made first and then opened like existing ones.
int open_directory(const char* name, int flags, u32 disposition, u32* action) {
    *action = create_action::opened;
    if (disposition != file_disposition::open) {
        if (disposition != file_disposition::create && disposition != file_disposition::open_if) {
            errno = EINVAL;
            return -1;
        }
        if (mkdir(name, 0777) == 0)
            *action = create_action::created;
        else if (errno != EEXIST || disposition == file_disposition::create)
            return -1;
    }
    return open(name, flags);
}

void fill_basic(const struct stat& st, file_basic_info_t* info) {
    *info = {0,
             filetime_from_timespec(st.st_atim),
             filetime_from_timespec(st.st_mtim),
             filetime_from_timespec(st.st_ctim),
             attributes_from_stat(st),
             0};
}

void fill_standard(const struct stat& st, file_standard_info_t* info) {
    const bool directory = S_ISDIR(st.st_mode);
    *info = {u64(st.st_blocks) * 512, directory ? 0 : u64(st.st_size),
             u32(st.st_nlink),        0,
             u8(directory),           0};
}

timespec timespec_from_filetime(u64 time) {
    // 0 leaves a time unchanged; all-ones asks also that it not be updated later, which
    // POSIX cannot promise: it leaves it unchanged too.
    if (time == 0 || time == ~u64(0)) return {0, UTIME_OMIT};
    const i64 seconds = i64(time / ticks_per_second) - i64(seconds_1601_to_1970);
    return {time_t(seconds), long(time % ticks_per_second) * 100};
}

err_t set_basic(int fd, const file_basic_info_t& info) {
    const timespec times[2] = {timespec_from_filetime(info.last_access_time),
                               timespec_from_filetime(info.last_write_time)};
    if (futimens(fd, times) != 0) return last_error();
    if (info.attributes == 0) return err::success;
    struct stat st;
    if (fstat(fd, &st) != 0) return last_error();
    const mode_t mode = has(info.attributes, file_attribute::readonly)
                            ? st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                            : st.st_mode | S_IWUSR;
    return fchmod(fd, mode & 07777) == 0 ? err::success : last_error();
}

u32 device_of(int fd, const struct stat& st) {
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return device_type::named_pipe;
    if (S_ISCHR(st.st_mode)) return isatty(fd) ? device_type::console : device_type::unknown;
    return device_type::disk;
}

}  // namespace

err_t error_from_errno(int error) {
    for (const errno_code_t& known : errno_codes)
        if (known.error == error) return known.code;
    return err::general_failure;
}

err_t posix_path(malloc_i& allocator, const char16_t* path, char** name) {
    *name = nullptr;
    if (str::is_empty(path)) return err::invalid_name;
    char16_t* full = full_path(allocator, nullptr, path);
    u32 root = 0;
    bool rooted = false;
    if (full == nullptr || path_split(full, &root, &rooted, nullptr, nullptr) != err::success ||
        root != 0 || !rooted)
        return err::invalid_name;
    for (char16_t* unit = full; *unit != 0; ++unit)
        if (*unit == u'\\') *unit = u'/';
    const u32 bytes = str::convert(static_cast<char*>(nullptr), 0, full, all_units);
    char* converted =
        bytes < 0xFFFFFFFFu ? static_cast<char*>(allocator.alloc(bytes + 1)) : nullptr;
    if (converted == nullptr) return err::out_of_memory;
    str::convert(converted, bytes + 1, full, all_units);
    *name = converted;
    return err::success;
}

u32 attributes_from_stat(const struct stat& st) {
    u32 attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= file_attribute::directory;
    if (S_ISLNK(st.st_mode))
        attributes |= file_attribute::reparse_point;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= file_attribute::readonly;
    return attributes != 0 ? attributes : file_attribute::normal;
}

u64 filetime_from_timespec(const timespec& time) {
    const i64 seconds = i64(time.tv_sec) + i64(seconds_1601_to_1970);
    if (seconds < 0) return 0;
    return u64(seconds) * ticks_per_second + u64(time.tv_nsec) / 100;
}

err_t nt_create(const char16_t* path, u32 access, u32, u32 attributes, u32 disposition, u32 options,
                kv_handle_t* handle, u32* action) {
    *handle = handle_invalid;
    if (action != nullptr) *action = 0;
    kv_mp_c pool;
    char* name = nullptr;
    const err_t error = posix_path(pool, path, &name);
    if (error != err::success) return pool.failures > 0 ? err::out_of_memory : error;

    const int flags = access_flags(access, options);
    u32 done = 0;
    const int fd =
        has(options, file_option::directory_file)
            ? open_directory(name, flags, disposition, &done)
            : open_as(name, flags, has(attributes, file_attribute::readonly) ? 0444 : 0666,
                      disposition, &done);
    if (fd < 0) return last_error();
    *handle = handle_from_fd(fd);
    if (action != nullptr) *action = done;
    return err::success;
}

err_t delete_path(const char16_t* path) {
    if (path == nullptr) return err::out_of_memory;
    if (path[0] == 0) return err::invalid_name;
    kv_mp_c pool;
    char* name = nullptr;
    const err_t error = posix_path(pool, path, &name);
    if (error != err::success) return pool.failures > 0 ? err::out_of_memory : error;
    struct stat st;
    if (lstat(name, &st) != 0) return last_error();
    const int result = S_ISDIR(st.st_mode) ? rmdir(name) : unlink(name);
    if (result == 0) return err::success;
    return errno == EEXIST ? err::dir_not_empty : last_error();  // rmdir may say either
}

err_t file_rename(const char16_t* from, const char16_t* to) {
    if (from == nullptr || to == nullptr) return err::out_of_memory;
    if (from[0] == 0 || to[0] == 0) return err::invalid_name;
    kv_mp_c pool;
    char* old_name = nullptr;
    char* new_name = nullptr;
    err_t error = posix_path(pool, from, &old_name);
    if (error == err::success) error = posix_path(pool, to, &new_name);
    if (error != err::success) return pool.failures > 0 ? err::out_of_memory : error;
    return rename(old_name, new_name) == 0 ? err::success : last_error();
}

err_t file_seek(kv_handle_t handle, u64 offset) {
    if (!handle_valid(handle)) return err::invalid_handle;
    if (offset > u64(INT64_MAX)) return err::invalid_parameter;
    return lseek(fd_from_handle(handle), off_t(offset), SEEK_SET) < 0 ? last_error() : err::success;
}

void handle_close(kv_handle_t handle) {
    if (handle_valid(handle)) close(fd_from_handle(handle));
}

err_t handle_duplicate(kv_handle_t* duplicate, kv_handle_t handle) {
    *duplicate = handle_invalid;
    if (!handle_valid(handle)) return err::invalid_handle;
    const int fd = fcntl(fd_from_handle(handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return last_error();
    *duplicate = handle_from_fd(fd);
    return err::success;
}

err_t file_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    struct stat st;
    if (fstat(fd_from_handle(handle), &st) != 0) return last_error();
    switch (info_class) {
        case file_info_class::basic:
            if (size < sizeof(file_basic_info_t)) return err::bad_length;
            fill_basic(st, static_cast<file_basic_info_t*>(record));
            return err::success;
        case file_info_class::standard:
            if (size < sizeof(file_standard_info_t)) return err::bad_length;
            fill_standard(st, static_cast<file_standard_info_t*>(record));
            return err::success;
        case file_info_class::attribute_tag:
            if (size < sizeof(file_attribute_tag_info_t)) return err::bad_length;
            *static_cast<file_attribute_tag_info_t*>(record) = {
                attributes_from_stat(st), S_ISLNK(st.st_mode) ? reparse_tag::symbolic_link : 0};
            return err::success;
        default:
            return err::invalid_parameter;
    }
}

err_t file_set_info(kv_handle_t handle, u32 info_class, const void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    if (info_class != file_info_class::basic) return err::invalid_parameter;
    if (size < sizeof(file_basic_info_t)) return err::bad_length;
    return set_basic(fd_from_handle(handle), *static_cast<const file_basic_info_t*>(record));
}

err_t volume_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    if (info_class != volume_info_class::device) return err::invalid_parameter;
    if (size < sizeof(fs_device_info_t)) return err::bad_length;
    const int fd = fd_from_handle(handle);
    struct stat st;
    if (fstat(fd, &st) != 0) return last_error();
    *static_cast<fs_device_info_t*>(record) = {device_of(fd, st), 0};
    return err::success;
}

// POSIX has no object manager to ask.
err_t object_query_info(kv_handle_t handle, u32, void*, u32) {
    return handle_valid(handle) ? err::invalid_parameter : err::invalid_handle;
}

// The checks of the Windows conversion: years 1601 to 30827 and real calendar dates.
u64 filetime_from_fields(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second,
                         u32 milliseconds) {
    return filetime_from_civil(year, month, day, hour, minute, second, milliseconds);
}
