/*
 * Makes one ReadFile or WriteFile call per transfer, without an OVERLAPPED structure. The byte
 * count is stored even when the call fails, and the error is the thread's last error.
 */
#include <windows.h>

#include "base/file_transfer_platform.h"

err_t system_read(kv_handle_t handle, void* buffer, u32 length, u32* moved) {
    DWORD n = 0;
    const BOOL ok = ReadFile(reinterpret_cast<HANDLE>(handle), buffer, length, &n, nullptr);
    *moved = n;
    return ok ? err::success : err_t(GetLastError());
}

err_t system_write(kv_handle_t handle, const void* buffer, u32 length, u32* moved) {
    DWORD n = 0;
    const BOOL ok = WriteFile(reinterpret_cast<HANDLE>(handle), buffer, length, &n, nullptr);
    *moved = n;
    return ok ? err::success : err_t(GetLastError());
}
