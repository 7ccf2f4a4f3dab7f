// Declarations of the native system calls the win32 platform files use (ntdll.dll).
#pragma once

#include <windows.h>

typedef LONG NTSTATUS;

inline constexpr NTSTATUS nt_status_wait_0 = 0;
inline constexpr NTSTATUS nt_status_alerted = 0x101;
inline constexpr NTSTATUS nt_status_user_apc = 0xC0;

// EVENT_TYPE: a notification event stays set until it is cleared (manual reset).
inline constexpr ULONG nt_notification_event = 0;

extern "C" {
NTSTATUS NTAPI NtAllocateVirtualMemory(HANDLE process, PVOID* base, ULONG_PTR zero_bits,
                                       PSIZE_T size, ULONG type, ULONG protect);
NTSTATUS NTAPI NtFreeVirtualMemory(HANDLE process, PVOID* base, PSIZE_T size, ULONG type);

NTSTATUS NTAPI NtCreateEvent(PHANDLE event, ACCESS_MASK access, PVOID attributes, ULONG type,
                             BOOLEAN initially_set);
NTSTATUS NTAPI NtSetEvent(HANDLE event, PLONG previous_state);
NTSTATUS NTAPI NtClearEvent(HANDLE event);
// timeout: negative = relative, in 100 ns; null = without limit.
NTSTATUS NTAPI NtWaitForSingleObject(HANDLE handle, BOOLEAN alertable, PLARGE_INTEGER timeout);
NTSTATUS NTAPI NtClose(HANDLE handle);
}
