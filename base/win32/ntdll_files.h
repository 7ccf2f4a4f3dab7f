// Native file calls and records (ntdll.dll) beyond those of <winternl.h>.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstddef>

extern "C" {
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                                    PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
                                    FILE_INFORMATION_CLASS info_class, BOOLEAN single_entry,
                                    PUNICODE_STRING file_name, BOOLEAN restart_scan);
NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                          PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                          PULONG key);
NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                           PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                           PULONG key);
// Cancels the calling thread's requests on the file.
NTSTATUS NTAPI NtCancelIoFile(HANDLE file, PIO_STATUS_BLOCK io);
}

// Calls that older systems lack, looked up at run time. A null request cancels every request
// of the file (of the thread), a given one only the request with that status block.
using nt_cancel_io_file_ex_fn = NTSTATUS(NTAPI*)(HANDLE file, PIO_STATUS_BLOCK request,
                                                 PIO_STATUS_BLOCK io);
using nt_cancel_synchronous_io_file_fn = NTSTATUS(NTAPI*)(HANDLE thread, PIO_STATUS_BLOCK request,
                                                          PIO_STATUS_BLOCK io);

namespace nt_status {
inline constexpr NTSTATUS pending = NTSTATUS(0x00000103);
inline constexpr NTSTATUS buffer_overflow = NTSTATUS(0x80000005);
inline constexpr NTSTATUS not_implemented = NTSTATUS(0xC0000002);
inline constexpr NTSTATUS invalid_info_class = NTSTATUS(0xC0000003);
inline constexpr NTSTATUS invalid_parameter = NTSTATUS(0xC000000D);
inline constexpr NTSTATUS not_supported = NTSTATUS(0xC00000BB);
inline constexpr NTSTATUS not_found = NTSTATUS(0xC0000225);
// The Win32 code of a status: 0 for success and informational statuses.
inline ULONG error_from_status(NTSTATUS status) {
    return status < 0 ? RtlNtStatusToDosError(status) : 0;
}
// Errors, as opposed to warnings such as buffer_overflow, after which the counts are valid.
constexpr bool is_error(NTSTATUS status) { return (ULONG(status) >> 30) == 3; }
}  // namespace nt_status

namespace nt_class {
inline constexpr ULONG file_position = 14;
inline constexpr ULONG file_mode = 16;
inline constexpr ULONG file_all = 18;
inline constexpr ULONG file_id_full_directory = 38;
inline constexpr ULONG file_id_extd_directory = 60;
}  // namespace nt_class

// The listing record of FileIdExtdDirectoryInformation.
struct file_id_extd_dir_information_t {
    ULONG NextEntryOffset;
    ULONG FileIndex;
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    LARGE_INTEGER EndOfFile;
    LARGE_INTEGER AllocationSize;
    ULONG FileAttributes;
    ULONG FileNameLength;
    ULONG EaSize;
    ULONG ReparsePointTag;
    BYTE FileId[16];
    WCHAR FileName[1];
};
static_assert(offsetof(file_id_extd_dir_information_t, FileAttributes) == 56);
static_assert(offsetof(file_id_extd_dir_information_t, ReparsePointTag) == 68);
static_assert(offsetof(file_id_extd_dir_information_t, FileName) == 88);
// FileIdFullDirectoryInformation carries the reparse tag of a reparse point in EaSize.
static_assert(offsetof(FILE_ID_FULL_DIR_INFORMATION, EaSize) == 64);
static_assert(offsetof(FILE_ID_FULL_DIR_INFORMATION, FileName) == 80);
static_assert(offsetof(FILE_ALL_INFORMATION, NameInformation) == 96);
