// The POSIX side of the ciso command's process ties: write(2), isatty, sigaction, getrandom.
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_ops_posix.h"
#include "tools/ciso/console.h"

namespace {

// Nothing here lowers the flag again, so once raised it stays raised for later scopes too.
volatile sig_atomic_t interrupt_flag = 0;

int descriptor(CisoStream stream) {
    return stream == CisoStream::out ? STDOUT_FILENO : STDERR_FILENO;
}

extern "C" void on_interrupt(int) { interrupt_flag = 1; }

constexpr int caught_signals[] = {SIGINT, SIGTERM};

}  // namespace

// write may take only part of the text, so the loop goes on from where it stopped. A signal that
// cuts in is retried, not reported; commands learn of it through interrupted(). A result of 0
// counts as an error, or the loop might never end.
err_t console_write(CisoStream stream, const char* text, u32 length) {
    while (length > 0) {
        const ssize_t done = write(descriptor(stream), text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return error_from_errno(errno);
        if (done == 0) return err::disk_full;
        text += done;
        length -= u32(done);
    }
    return err::success;
}

bool console_is_terminal(CisoStream stream) { return isatty(descriptor(stream)) == 1; }

// SA_RESETHAND: the second signal finds the default action again.
InterruptScope::InterruptScope() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // The reset is per signal: SIGTERM after a first SIGINT still only raises the flag. Without
    // SA_RESTART, a blocked call can return EINTR.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal_number : caught_signals) sigaction(signal_number, &action, nullptr);
}

// Restores the default actions, not those in force before the scope, so an inner scope's end also
// disarms an outer one.
InterruptScope::~InterruptScope() {
    for (int signal_number : caught_signals) signal(signal_number, SIG_DFL);
}

bool interrupted() { return interrupt_flag != 0; }

err_t random_fill(u8* bytes, u32 length) {
    while (length > 0) {
        const ssize_t done = getrandom(bytes, length, 0);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return err::general_failure;
        bytes += done;
        length -= u32(done);
    }
    return err::success;
}
