#include <fcntl.h>
#include <unistd.h>

#include "base/file_ops_posix.h"
#include "launcher/diagnostics_platform.h"

kv_handle_t diagnostic_std_handle(u32 index) {
    const int fd = index == ut_out_stderr ? STDERR_FILENO : STDOUT_FILENO;
    // A closed descriptor is no handle, as a console process without standard error has none.
    return fcntl(fd, F_GETFD) != -1 ? handle_from_fd(fd) : handle_invalid;
}
