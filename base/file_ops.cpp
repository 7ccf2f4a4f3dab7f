// The operations built on the native create and the information queries alone.
#include "base/file_ops.h"

#include "base/path.h"
#include "base/pool.h"
#include "base/str.h"

namespace {

// Translates the flag word of file_open into a native create request, and builds path tests,
// directory creation and time setting from the same few native calls. open_request does the
// translation without touching the system; file_open sends the result and may send a second,
// altered request. create_directory_tree combines path_stat and create_directory, cutting its own
// copy of the path at separators to name each level. Handles opened only to test or create
// something are closed before the call returns.
constexpr u64 time_keep = ~u64(0);

struct open_request_t {
    u32 access;
    u32 share;
    u32 attributes;
    u32 disposition;
    u32 options;
};

open_request_t open_request(u32 flags) {
    using namespace file_access;
    open_request_t r{synchronize | read_control | read_attributes | read_ea, file_share::all, 0, 0,
                     file_option::synchronous_io_nonalert};
    if (flags & open_flag::read) r.access |= read_data;
    if (flags & open_flag::execute) r.access |= execute;
    if (flags & (open_flag::write_attributes | open_flag::create))
        r.access |= write_attributes | write_ea;
    if (flags & (open_flag::write | open_flag::create | open_flag::truncate))
        r.access |= write_data;
    if (((r.access & write_data) && !(flags & open_flag::share_write)) ||
        (flags & open_flag::deny_write))
        r.share &= ~file_share::write;

    // Replacing a hidden or system file fails unless the call names those attributes, and
    // naming them harms no other file; a new file gets the archive attribute.
    const u32 hidden_system = file_attribute::hidden | file_attribute::system;
    switch (flags & (open_flag::create | open_flag::truncate)) {
        case 0:
            r.attributes = hidden_system;
            r.disposition = file_disposition::open;
            break;
        case open_flag::create:
            r.attributes = file_attribute::archive;
            r.disposition = file_disposition::open_if;
            break;
        case open_flag::truncate:
            r.attributes = hidden_system;
            r.disposition = file_disposition::overwrite;
            break;
        default:
            r.attributes = file_attribute::archive;
            r.disposition = file_disposition::overwrite_if;
            break;
    }

    if (flags & open_flag::no_buffering) r.options |= file_option::no_intermediate_buffering;
    if (flags & open_flag::asynchronous) {
        r.access &= ~synchronize;
        r.options &= ~file_option::synchronous_io_nonalert;
    }
    if (flags & open_flag::reparse_point) r.options |= file_option::open_reparse_point;
    return r;
}

err_t open_with(const char16_t* path, const open_request_t& r, kv_handle_t* handle) {
    return nt_create(path, r.access, r.share, r.attributes, r.disposition, r.options, handle,
                     nullptr);
}

// Changes the one time that the member pointer selects. The other three are all-ones and the
// attributes 0, so the record leaves them alone.
err_t set_one_time(kv_handle_t handle, u64 file_basic_info_t::*field, u64 time) {
    file_basic_info_t info{time_keep, time_keep, time_keep, time_keep, 0, 0};
    info.*field = time;
    return file_set_info(handle, file_info_class::basic, &info, sizeof info);
}

}  // namespace

err_t file_open(kv_handle_t* handle, const char16_t* path, u32 flags) {
    // Set before any check, so every failure leaves the caller with a handle that is harmless to
    // close.
    if (handle != nullptr) *handle = handle_invalid;
    if (path == nullptr) return err::out_of_memory;
    if (path[0] == 0) return err::invalid_name;

    open_request_t request = open_request(flags);
    kv_handle_t opened = handle_invalid;
    err_t error = open_with(path, request, &opened);
    // An existing hidden or system file can only be replaced when the open names those
    // attributes, which a create with the archive attribute does not.
    if (error == err::access_denied && (flags & open_flag::create)) {
        // The second request can only reach an existing file, never create one. For create with
        // truncate, overwrite_if becomes overwrite; for create alone, open_if becomes open. Access
        // and sharing stay as they were, and the second error replaces the first.
        request.attributes = file_attribute::hidden | file_attribute::system;
        request.disposition =
            (flags & open_flag::truncate) ? file_disposition::overwrite : file_disposition::open;
        error = open_with(path, request, &opened);
    }
    if (error != err::success) return error;
    if (handle != nullptr)
        *handle = opened;
    else
        handle_close(opened);
    return err::success;
}

// Opens the path for its attributes alone and shares everything, so the test asks for no access to
// the data. A failed query after a good open still returns success, with is_directory false.
err_t path_stat(const char16_t* path, bool* is_directory) {
    if (is_directory != nullptr) *is_directory = false;
    kv_handle_t handle = handle_invalid;
    const err_t error =
        nt_create(path, file_access::read_attributes | file_access::synchronize, file_share::all, 0,
                  file_disposition::open, file_option::synchronous_io_nonalert, &handle, nullptr);
    if (error != err::success) return error;
    file_standard_info_t info{};
    if (is_directory != nullptr &&
        file_query_info(handle, file_info_class::standard, &info, sizeof info) == err::success)
        *is_directory = info.directory != 0;
    handle_close(handle);
    return err::success;
}

err_t create_directory(const char16_t* path) {
    using namespace file_access;
    kv_handle_t handle = handle_invalid;
    const err_t error = nt_create(
        path, read_data | write_data | read_attributes | write_attributes | synchronize,
        file_share::all, file_attribute::normal, file_disposition::create,
        file_option::directory_file | file_option::synchronous_io_nonalert, &handle, nullptr);
    // Reached on failure too, where the handle is still handle_invalid and closing it does
    // nothing.
    handle_close(handle);
    return error;
}

err_t create_directory_tree(const char16_t* path) {
    kv_mp_c pool;
    char16_t* full = full_path(pool, nullptr, path);
    // full_path gives null for a bad path as well as for lack of memory; the pool's failure count
    // tells which.
    if (full == nullptr) return pool.failures > 0 ? err::out_of_memory : err::invalid_parameter;
    bool is_directory = false;
    // Any failure of path_stat counts as missing here, whatever its code.
    if (path_stat(full, &is_directory) == err::success)
        return is_directory ? err::success : err::file_exists;

    u32 root = 0;
    path_split(full, &root, nullptr, nullptr, nullptr);
    const u32 length = str::len(full);
    u32 rest = root;
    while (rest < length && full[rest] == u'\\') ++rest;
    if (rest == length) return err::success;  // nothing but a root

    // The deepest prefix that exists, ending at a separator behind the root.
    u32 start = root;
    // Walks back from the end, writing a 0 over each separator to test the prefix and then putting
    // it back. For \a\b\c with root 0 it tests \a\b, then \a, then the root. If \a exists, start
    // is 2 and the next loop creates \a\b.
    for (u32 i = length; i > root; --i) {
        const u32 at = i - 1;
        if (full[at] != u'\\') continue;
        full[at] = 0;
        const err_t found = path_stat(at == 0 ? u"\\" : full, nullptr);
        full[at] = u'\\';
        if (found == err::success) {
            start = at;
            break;
        }
    }
    // Each missing level in turn; the first failure ends the intermediate levels quietly.
    for (u32 at = start + 1; at < length; ++at) {
        // A trailing separator is skipped, because the last level belongs to the create after the
        // loop.
        if (full[at] != u'\\' || at + 1 == length) continue;
        full[at] = 0;
        const err_t error = create_directory(full);
        full[at] = u'\\';
        if (error != err::success) break;
    }
    // Runs even after an intermediate level failed, so the caller gets the error for the full
    // path.
    const err_t error = create_directory(full);
    if (error != err::already_exists) return error;
    // There after all: made meanwhile by another process, or taken for missing above because
    // its look-up failed (out of memory, say).
    if (err_t e = path_stat(full, &is_directory)) return e;
    return is_directory ? err::success : err::file_exists;
}

// The handle needs write access to attributes, which file_open grants for write_attributes or
// create. The POSIX set_basic applies only the access and write times, so the creation time stays
// as it is there.
err_t set_create_time(kv_handle_t handle, u64 time) {
    return set_one_time(handle, &file_basic_info_t::creation_time, time);
}

err_t set_write_time(kv_handle_t handle, u64 time) {
    return set_one_time(handle, &file_basic_info_t::last_write_time, time);
}
