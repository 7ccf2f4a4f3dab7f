// The native file layer: NtCreateFile on the native name of a full path, the information calls
// of ntdll, and the kernel32 calls for seeking, duplicating and console handles.
#include <windows.h>

#include <atomic>

#include "base/file_ops.h"
#include "base/path.h"
#include "base/pool.h"
#include "base/str.h"
#include "base/win32/boundary.h"
#include "base/win32/ntdll_files.h"

namespace {

// Set once before the first native create: no critical-error or open-file error dialogs.
std::atomic<bool> error_mode_set{false};
void set_error_mode() {
    // Two threads may both get past this check, and both then set the same mode. The release store
    // pairs with this acquire load, so a thread that reads true knows the mode is already in
    // force.
    if (error_mode_set.load(std::memory_order_acquire)) return;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    error_mode_set.store(true, std::memory_order_release);
}

err_t set_disposition(kv_handle_t handle) {
    file_disposition_info_t disposition{1};
    return file_set_info(handle, file_info_class::disposition, &disposition, sizeof disposition);
}

// The console pseudo-handles of older systems have both low bits set.
constexpr kv_handle_t console_bits = 3;

// Compares the handle with the three current standard handles. GetConsoleMode fails on anything
// that is not a console, so a standard handle redirected to a file or pipe gives true, and a
// console gives false.
bool is_standard_non_console(HANDLE handle) {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        DWORD mode = 0;
        if (GetStdHandle(which) == handle && !GetConsoleMode(handle, &mode)) return true;
    }
    return false;
}

}  // namespace

// The records go to the ntdll calls as raw memory together with their size, so each must be as
// large as the system's own structure. Only the sizes are compared here, so the order of the
// fields has to be kept by hand.
static_assert(sizeof(file_basic_info_t) == sizeof(FILE_BASIC_INFORMATION));
static_assert(sizeof(file_standard_info_t) == sizeof(FILE_STANDARD_INFORMATION));
static_assert(sizeof(file_attribute_tag_info_t) == sizeof(FILE_ATTRIBUTE_TAG_INFORMATION));
static_assert(sizeof(fs_device_info_t) == sizeof(FILE_FS_DEVICE_INFORMATION));

err_t nt_create(const char16_t* path, u32 access, u32 share, u32 attributes, u32 disposition,
                u32 options, kv_handle_t* handle, u32* action) {
    *handle = handle_invalid;
    if (action != nullptr) *action = 0;
    set_error_mode();

    kv_mp_c pool;
    char16_t* name = nullptr;
    const err_t error = nt_path(pool, path, &name);
    if (error != err::success) return pool.failures > 0 ? err::out_of_memory : error;

    const auto bytes = USHORT(str::len(name) * sizeof(char16_t));
    UNICODE_STRING native_name{bytes, bytes, wide(name)};
    OBJECT_ATTRIBUTES object{sizeof object,        nullptr, &native_name,
                             OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const NTSTATUS status = NtCreateFile(&opened, access, &object, &io, nullptr, attributes, share,
                                         disposition, options, nullptr, 0);
    if (status < 0) return nt_status::error_from_status(status);
    *handle = handle_of(opened);
    if (action != nullptr) *action = u32(io.Information);
    return err::success;
}

// Opens the object itself (a link, not its target) and marks it for deletion; it disappears
// when its last handle closes. A read-only object refuses that until its attributes are
// normal.
err_t delete_path(const char16_t* path) {
    if (path == nullptr) return err::out_of_memory;
    if (path[0] == 0) return err::invalid_name;
    using namespace file_access;
    kv_handle_t handle = handle_invalid;
    // The synchronous option requires the synchronize right in the access mask. write_attributes
    // is requested up front so that the read-only retry below can use this same handle.
    err_t error = nt_create(
        path, delete_object | read_attributes | write_attributes | read_ea | write_ea | synchronize,
        file_share::all, 0, file_disposition::open,
        file_option::synchronous_io_nonalert | file_option::open_reparse_point, &handle, nullptr);
    if (error != err::success) return error;
    error = set_disposition(handle);
    if (error == err::access_denied) {
        // All-ones in the four time fields keeps the stored times from being changed. The
        // attributes must be an explicit normal, because zero there means no change and would
        // leave the read-only bit set.
        const u64 keep = ~u64(0);
        file_basic_info_t basic{keep, keep, keep, keep, file_attribute::normal, 0};
        if (file_set_info(handle, file_info_class::basic, &basic, sizeof basic) == err::success)
            error = set_disposition(handle);
    }
    // Closing comes after the last attempt to set the disposition, since the deletion takes effect
    // only once handles are closed. The error returned is that of the last disposition call.
    handle_close(handle);
    return error;
}

// MoveFileExW takes Win32 names, in the form without the path length limit.
err_t file_rename(const char16_t* from, const char16_t* to) {
    if (from == nullptr || to == nullptr) return err::out_of_memory;
    if (from[0] == 0 || to[0] == 0) return err::invalid_name;
    kv_mp_c pool;
    char16_t* names[2] = {};
    const char16_t* paths[2] = {from, to};
    for (u32 i = 0; i < 2; ++i) {
        const err_t error = win32_long_path(pool, paths[i], &names[i]);
        if (error != err::success) return pool.failures > 0 ? err::out_of_memory : error;
    }
    const auto* old_name = wide(names[0]);
    const auto* new_name = wide(names[1]);
    return MoveFileExW(old_name, new_name, MOVEFILE_REPLACE_EXISTING) ? err::success
                                                                      : err_t(GetLastError());
}

err_t file_seek(kv_handle_t handle, u64 offset) {
    if (!handle_valid(handle)) return err::invalid_handle;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(native(handle), to, nullptr, FILE_BEGIN) ? err::success
                                                                     : err_t(GetLastError());
}

// A standard handle that is no console is left open: it is the process's own.
void handle_close(kv_handle_t handle) {
    if (!handle_valid(handle)) return;
    // Kernel handle values are multiples of four, so 0x54 has both low bits clear and goes to
    // NtClose. A value such as 7 gives 7 & 3 = 3 and takes the console route below.
    if ((handle & console_bits) != console_bits) {
        NtClose(native(handle));
        return;
    }
    if (!is_standard_non_console(native(handle))) CloseHandle(native(handle));
}

err_t handle_duplicate(kv_handle_t* duplicate, kv_handle_t handle) {
    *duplicate = handle_invalid;
    if (!handle_valid(handle)) return err::invalid_handle;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), native(handle), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return GetLastError();
    *duplicate = handle_of(copy);
    return err::success;
}

err_t file_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    IO_STATUS_BLOCK io{};
    return nt_status::error_from_status(NtQueryInformationFile(native(handle), &io, record, size,
                                                               FILE_INFORMATION_CLASS(info_class)));
}

err_t file_set_info(kv_handle_t handle, u32 info_class, const void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    IO_STATUS_BLOCK io{};
    return nt_status::error_from_status(NtSetInformationFile(
        native(handle), &io, const_cast<void*>(record), size, FILE_INFORMATION_CLASS(info_class)));
}

err_t volume_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    IO_STATUS_BLOCK io{};
    return nt_status::error_from_status(NtQueryVolumeInformationFile(
        native(handle), &io, record, size, FS_INFORMATION_CLASS(info_class)));
}

err_t object_query_info(kv_handle_t handle, u32 info_class, void* record, u32 size) {
    if (!handle_valid(handle)) return err::invalid_handle;
    ULONG returned = 0;
    return nt_status::error_from_status(NtQueryObject(
        native(handle), OBJECT_INFORMATION_CLASS(info_class), record, size, &returned));
}

// Gives the count of 100 ns steps since 1601, or 0 when the fields name no real date, such as 30
// February. One millisecond past the start of 1601 gives 10000; the start itself also gives 0.
u64 filetime_from_fields(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second,
                         u32 milliseconds) {
    for (u32 field : {year, month, day, hour, minute, second, milliseconds})
        if (field > 0xFFFF) return 0;  // would wrap in the system's 16-bit fields
    // The third field is the day of the week, which the conversion ignores.
    const SYSTEMTIME fields{WORD(year),   WORD(month),       0, WORD(day), WORD(hour), WORD(minute),
                            WORD(second), WORD(milliseconds)};
    FILETIME time;
    if (!SystemTimeToFileTime(&fields, &time)) return 0;
    return u64(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}
