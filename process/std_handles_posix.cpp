// Descriptors 0, 1 and 2, carried as handles the way the file layer carries every descriptor:
// the descriptor + 1, so that descriptor 0 is not the "no handle" value 0.
#include <unistd.h>

#include "process/std_handles.h"

namespace {

constexpr uintptr_t handle_of_descriptor(int fd) { return uintptr_t(fd) + 1; }

}  // namespace

uintptr_t std_input_handle() { return handle_of_descriptor(STDIN_FILENO); }
uintptr_t std_output_handle() { return handle_of_descriptor(STDOUT_FILENO); }
uintptr_t std_error_handle() { return handle_of_descriptor(STDERR_FILENO); }
