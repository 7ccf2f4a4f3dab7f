#include <windows.h>

#include "base/file_transfer_platform.h"
#include "base/win32/boundary.h"

err_t system_read(kv_handle_t handle, void* buffer, u32 length, u32* moved) {
    DWORD n = 0;
    const BOOL ok = ReadFile(native(handle), buffer, length, &n, nullptr);
    *moved = n;
    return ok ? err::success : err_t(GetLastError());
}

err_t system_write(kv_handle_t handle, const void* buffer, u32 length, u32* moved) {
    DWORD n = 0;
    const BOOL ok = WriteFile(native(handle), buffer, length, &n, nullptr);
    *moved = n;
    return ok ? err::success : err_t(GetLastError());
}
