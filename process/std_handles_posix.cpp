// Descriptors 0, 1 and 2, carried as handles the way the file layer carries every descriptor.
#include <unistd.h>

#include "base/file_ops_posix.h"
#include "process/std_handles.h"

kv_handle_t std_input_handle() { return handle_from_fd(STDIN_FILENO); }
kv_handle_t std_output_handle() { return handle_from_fd(STDOUT_FILENO); }
kv_handle_t std_error_handle() { return handle_from_fd(STDERR_FILENO); }
