// The console of the POSIX port is a terminal. Its mode bits map onto the terminal's local
// flags: processed input is ISIG (the interrupt keys raise signals), line input is ICANON,
// echo input is ECHO. Setting a mode changes only these three flags, at once (pending input
// is kept).
#include <termios.h>

#include <cerrno>

#include "base/file_ops_posix.h"
#include "base/io_transfer_platform.h"

namespace {

struct mode_flag_t {
    u32 mode;
    tcflag_t flag;
};
constexpr mode_flag_t mode_flags[] = {
    {console_mode::processed_input, ISIG},
    {console_mode::line_input, ICANON},
    {console_mode::echo_input, ECHO},
};

// The terminal's attributes; ENOTTY (no terminal) reads as an invalid parameter.
err_t terminal_get(kv_handle_t handle, termios* attributes) {
    if (tcgetattr(fd_from_handle(handle), attributes) == 0) return err::success;
    return errno == ENOTTY ? err::invalid_parameter : error_from_errno(errno);
}

}  // namespace

err_t console_mode_get(kv_handle_t handle, u32* mode) {
    *mode = 0;
    termios attributes;
    if (const err_t error = terminal_get(handle, &attributes)) return error;
    for (const mode_flag_t& known : mode_flags)
        if (attributes.c_lflag & known.flag) *mode |= known.mode;
    return err::success;
}

err_t console_mode_set(kv_handle_t handle, u32 mode) {
    termios attributes;
    if (const err_t error = terminal_get(handle, &attributes)) return error;
    for (const mode_flag_t& known : mode_flags) {
        if (mode & known.mode)
            attributes.c_lflag |= known.flag;
        else
            attributes.c_lflag &= ~known.flag;
    }
    return tcsetattr(fd_from_handle(handle), TCSANOW, &attributes) == 0 ? err::success
                                                                        : error_from_errno(errno);
}
