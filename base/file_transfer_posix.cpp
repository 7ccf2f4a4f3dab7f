// read(2) and write(2) on the handle's descriptor; a call interrupted by a signal is repeated,
// as the Windows calls are never interrupted that way.
#include <unistd.h>

#include <cerrno>

#include "base/file_ops_posix.h"
#include "base/file_transfer_platform.h"

namespace {

template <class Call>
err_t transfer(Call call, u32* moved) {
    ssize_t n;
    do n = call();
    while (n < 0 && errno == EINTR);
    *moved = n > 0 ? u32(n) : 0;
    return n < 0 ? error_from_errno(errno) : err::success;
}

}  // namespace

err_t system_read(kv_handle_t handle, void* buffer, u32 length, u32* moved) {
    const int fd = fd_from_handle(handle);
    return transfer([&] { return read(fd, buffer, length); }, moved);
}

err_t system_write(kv_handle_t handle, const void* buffer, u32 length, u32* moved) {
    const int fd = fd_from_handle(handle);
    return transfer([&] { return write(fd, buffer, length); }, moved);
}
