// Win32-style error codes, returned by value; 0 is success. Every code the system uses is
// named here once; the words printed for them are in error_text.h.
#pragma once

#include "base/types.h"

using err_t = u32;

namespace err {
// Gives both platform layers one set of numbers for reporting failures, so callers can compare
// codes without knowing which system call failed; because success is 0, a result can be tested
// directly as a condition.
inline constexpr err_t success = 0;
inline constexpr err_t file_not_found = 2;
inline constexpr err_t path_not_found = 3;
inline constexpr err_t too_many_open_files = 4;
inline constexpr err_t access_denied = 5;
inline constexpr err_t invalid_handle = 6;
inline constexpr err_t bad_format = 11;
inline constexpr err_t out_of_memory = 14;
inline constexpr err_t not_same_device = 17;
// The normal end of a directory listing; dir_listing_next goes on returning it once it is reached.
inline constexpr err_t no_more_entries = 18;
inline constexpr err_t write_protect = 19;
inline constexpr err_t bad_length = 24;
// error_from_errno falls back to this for an errno that its table does not list.
inline constexpr err_t general_failure = 31;
inline constexpr err_t sharing_violation = 32;
inline constexpr err_t end_of_data = 38;
inline constexpr err_t output_full = 39;
inline constexpr err_t not_supported = 50;
inline constexpr err_t net_unexpected = 59;
inline constexpr err_t net_name_deleted = 64;
inline constexpr err_t file_exists = 80;
inline constexpr err_t invalid_parameter = 87;
inline constexpr err_t broken_pipe = 109;
inline constexpr err_t disk_full = 112;
inline constexpr err_t timeout = 121;
inline constexpr err_t invalid_name = 123;
inline constexpr err_t dir_not_empty = 145;
inline constexpr err_t busy = 170;
// What EEXIST becomes on POSIX. create_directory_tree looks for this code and then answers success
// for a directory or file_exists for anything else.
inline constexpr err_t already_exists = 183;
inline constexpr err_t bad_exe_format = 193;
inline constexpr err_t filename_too_long = 206;
inline constexpr err_t file_too_large = 223;
inline constexpr err_t no_data = 232;
// The record was filled only in part; describe_handle accepts it because the part it reads comes
// first.
inline constexpr err_t more_data = 234;
inline constexpr err_t operation_aborted = 995;
inline constexpr err_t io_device = 1117;
inline constexpr err_t not_found = 1168;
inline constexpr err_t connection_aborted = 1236;
inline constexpr err_t unsupported_revision = 1305;
inline constexpr err_t cant_resolve_filename = 1921;
}  // namespace err
