// Descriptors 0, 1 and 2, carried as handles the way the file layer carries every descriptor.
#include <fcntl.h>
#include <unistd.h>

#include "base/file_ops_posix.h"
#include "process/std_handles.h"

namespace {

// A closed descriptor is no handle, as a process started without that handle has none.
kv_handle_t std_handle(int fd) {
    return fcntl(fd, F_GETFD) != -1 ? handle_from_fd(fd) : handle_invalid;
}

}  // namespace

kv_handle_t std_input_handle() { return std_handle(STDIN_FILENO); }
kv_handle_t std_output_handle() { return std_handle(STDOUT_FILENO); }
kv_handle_t std_error_handle() { return std_handle(STDERR_FILENO); }
