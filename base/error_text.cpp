#include "base/error_text.h"

namespace {

struct error_text_t {
    err_t error;
    const char* text;
};
constexpr error_text_t error_texts[] = {
    {err::file_not_found, "file not found"},
    {err::path_not_found, "path not found"},
    {err::too_many_open_files, "too many open files"},
    {err::access_denied, "access denied"},
    {err::invalid_handle, "invalid handle"},
    {err::bad_format, "bad format"},
    {err::out_of_memory, "out of memory"},
    {err::not_same_device, "not on the same device"},
    {err::no_more_entries, "no more entries"},
    {err::write_protect, "write-protected"},
    {err::bad_length, "bad length"},
    {err::general_failure, "general failure"},
    {err::sharing_violation, "in use by another process"},
    {err::end_of_data, "end of data"},
    {err::output_full, "output full"},
    {err::not_supported, "not supported"},
    {err::file_exists, "file exists"},
    {err::invalid_parameter, "invalid parameter"},
    {err::broken_pipe, "broken pipe"},
    {err::disk_full, "disk full"},
    {err::timeout, "timed out"},
    {err::invalid_name, "invalid name"},
    {err::dir_not_empty, "directory not empty"},
    {err::busy, "busy"},
    {err::already_exists, "already exists"},
    {err::filename_too_long, "file name too long"},
    {err::file_too_large, "file too large"},
    {err::operation_aborted, "interrupted"},
    {err::io_device, "I/O error"},
    {err::not_found, "not found"},
    {err::bad_exe_format, "not a valid Windows executable"},
    {err::unsupported_revision, "unsupported version"},
    {err::cant_resolve_filename, "too many levels of links"},
};

}  // namespace

const char* error_text(err_t error) {
    for (const error_text_t& e : error_texts)
        if (e.error == error) return e.text;
    return "error";
}
