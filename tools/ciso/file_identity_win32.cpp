// File identity by GetFileInformationByHandle on a handle that may only read attributes, so
// that files the user cannot read (and directories) have one too.
#include <windows.h>

#include "base/file_ops.h"
#include "base/win32/boundary.h"
#include "tools/ciso/file_identity.h"

err_t file_identity(const char16_t* path, FileIdentity* out) {
    *out = {};
    kv_handle_t handle = handle_invalid;
    if (err_t e = nt_create(path, file_access::read_attributes | file_access::synchronize,
                            file_share::all, 0, file_disposition::open,
                            file_option::synchronous_io_nonalert, &handle, nullptr))
        return e;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(native(handle), &info) != 0;
    const err_t error = known ? err::success : err_t(GetLastError());
    handle_close(handle);
    if (error != err::success) return error;
    *out = {info.dwVolumeSerialNumber, u64(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return err::success;
}
