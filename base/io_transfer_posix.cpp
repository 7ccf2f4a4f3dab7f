// The cancellable transfers of the POSIX port.
//
// Kinds come from fstat: regular files, directories and block devices are disk files; a
// character device is a console when tcgetattr accepts it (a terminal), else it counts with
// FIFOs and sockets as a pipe; anything else is "other". The native mode is the descriptor's
// O_NONBLOCK flag: a blocking descriptor is synchronous, a non-blocking one asynchronous, and a
// descriptor fcntl refuses is plain.
//
// Cancelling: a call that may block (any but a disk file, a console write or a plain call) and
// that a pin or a deadline can end, or that is made on a non-blocking descriptor, first waits
// with poll for its descriptor, for an eventfd that the pin's callback signals (the
// counterpart of cancelling the handle's I/O) and for the deadline; once the descriptor is
// ready the read or write is made. A write to a blocking descriptor then moves at most PIPE_BUF
// bytes, which the readiness that poll reports guarantees not to block; a non-blocking
// descriptor that is not ready after all is polled again. The console is polled like a pipe:
// nothing is injected into it, so no line end has to be dropped, and a line that is not
// complete when the pin fires stays in the terminal's queue.
//
// End of data: a read of 0 bytes from a disk file or a character device is the end of the file
// (38), from a pipe or socket the peer gone (109), as the native reads report them; on a
// terminal it stays a read of 0 bytes. A write to a pipe without a reader raises SIGPIPE unless
// the program ignores it; ignored, it gives 109.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/file_ops_posix.h"
#include "base/io_transfer_platform.h"
#include "base/kvsync_wait.h"

namespace {

err_t last_error() { return error_from_errno(errno); }

// Attached to the pin for one call: makes the wake descriptor readable.
struct wake_record_t : pin_callback_t {
    int wake;
};

void wake_on_pin(pin_callback_t* record) {
    eventfd_write(static_cast<wake_record_t*>(record)->wake, 1);
    record->fn.store(nullptr);  // the last step: the call may now close the descriptor
}

err_t end_of_read(int fd, u8 kind) {
    if ((kind & io_kind::type_mask) == io_kind::console) return err::success;
    struct stat st;
    if (fstat(fd, &st) != 0) return last_error();
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? err::broken_pipe : err::end_of_data;
}

// Waits for the descriptor, the wake descriptor (or none: -1) and the deadline, then moves.
err_t poll_and_move(const io_request_t& request, int wake, u8* buffer, u32 length, u32* moved,
                    bool* own) {
    const int fd = fd_from_handle(request.handle);
    const bool blocking = io_method(request) != io_kind::native_async;
    if (request.write && blocking && length > PIPE_BUF) length = PIPE_BUF;
    for (;;) {
        pollfd fds[2] = {{fd, short(request.write ? POLLOUT : POLLIN), 0}, {wake, POLLIN, 0}};
        const u32 left = io_time_left(request);
        const int ready = poll(fds, wake >= 0 ? 2 : 1, left >= kvsync_no_timeout ? -1 : int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return last_error();
        if (ready == 0 && io_time_left(request) > 0) continue;  // woke a little early
        if (ready == 0 || fds[1].revents != 0) {                // the deadline, or the pin
            *own = true;
            return err::operation_aborted;
        }
        const ssize_t n = request.write ? write(fd, buffer, length) : read(fd, buffer, length);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return last_error();
        *moved = u32(n);
        return n == 0 && length > 0 && !request.write ? end_of_read(fd, request.kind)
                                                      : err::success;
    }
}

err_t waiting_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    if (request.pin == nullptr) return poll_and_move(request, -1, buffer, length, moved, own);
    wake_record_t record{};
    record.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (record.wake < 0) return last_error();
    err_t error = err::operation_aborted;
    if (request.pin->add(wake_on_pin, &record)) {
        error = poll_and_move(request, record.wake, buffer, length, moved, own);
        pin_remove_or_wait(request.pin, &record);
    } else {
        *own = true;
    }
    close(record.wake);
    return error;
}

}  // namespace

err_t io_file_type(kv_handle_t handle, io_file_type_t* type) {
    struct stat st;
    if (fstat(fd_from_handle(handle), &st) != 0) return last_error();
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))
        *type = io_file_type_t::disk;
    else if (S_ISCHR(st.st_mode))
        *type = io_file_type_t::character;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        *type = io_file_type_t::pipe;
    else
        *type = io_file_type_t::other;
    return err::success;
}

io_native_mode_t io_native_mode(kv_handle_t handle) {
    const int flags = fcntl(fd_from_handle(handle), F_GETFL);
    if (flags < 0) return io_native_mode_t::rejected;
    return flags & O_NONBLOCK ? io_native_mode_t::asynchronous : io_native_mode_t::synchronous;
}

err_t io_transfer_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    *moved = 0;
    const u8 method = io_method(request);
    const bool may_block =
        method != io_kind::plain && (request.kind & io_kind::type_mask) != io_kind::disk;
    const bool cancellable = request.pin != nullptr || request.deadline != io_no_deadline;
    if (may_block && (cancellable || method == io_kind::native_async))
        return waiting_call(request, buffer, length, moved, own);
    const err_t error = io_plain_call(request, buffer, length, moved, own);
    if (error != err::success || *moved > 0 || length == 0 || request.write) return error;
    return end_of_read(fd_from_handle(request.handle), request.kind);
}
