#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/file_ops_posix.h"
#include "tests/support/test_pipe.h"

TestPipe make_test_pipe(bool asynchronous) {
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | (asynchronous ? O_NONBLOCK : 0)) != 0)
        return {handle_invalid, handle_invalid};
    return {handle_from_fd(ends[0]), handle_from_fd(ends[1])};
}

kv_handle_t open_null_device() { return handle_from_fd(open("/dev/null", O_RDWR | O_CLOEXEC)); }

u32 pipe_bytes_waiting(kv_handle_t read_end) {
    int waiting = 0;
    return ioctl(fd_from_handle(read_end), FIONREAD, &waiting) == 0 ? u32(waiting) : 0;
}

std::string drain_pipe(kv_handle_t read_end) {
    std::string text(pipe_bytes_waiting(read_end), '\0');
    if (text.empty()) return text;
    const ssize_t got = read(fd_from_handle(read_end), text.data(), text.size());
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}
