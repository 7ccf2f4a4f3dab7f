// Declarations of the native system calls the win32 platform files use (ntdll.dll).
#pragma once

#include <windows.h>

typedef LONG NTSTATUS;

extern "C" {
NTSTATUS NTAPI NtAllocateVirtualMemory(HANDLE process, PVOID* base, ULONG_PTR zero_bits,
                                       PSIZE_T size, ULONG type, ULONG protect);
NTSTATUS NTAPI NtFreeVirtualMemory(HANDLE process, PVOID* base, PSIZE_T size, ULONG type);
}
