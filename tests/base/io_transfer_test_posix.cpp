#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/file_ops_posix.h"
#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "tests/base/io_transfer_test_support.h"
#include "tests/base/kvsync_test_support.h"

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

namespace {

// A pseudo-terminal: the slave end is the console of the POSIX port.
class PseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            GTEST_SKIP() << "no pseudo-terminal";
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
    }
    void TearDown() override {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    kv_handle_t console() const { return handle_from_fd(slave_); }
    bool echoes() const {
        termios attributes{};
        EXPECT_EQ(tcgetattr(slave_, &attributes), 0);
        return (attributes.c_lflag & ECHO) != 0;
    }

    int master_ = -1;
    int slave_ = -1;
};

TEST_F(PseudoTerminal, IsAConsoleWhoseEchoSwitches) {
    u8 kind = 0;
    EXPECT_EQ(console_echo_on(console(), &kind), err::already_exists);  // a new terminal echoes
    EXPECT_EQ(kind, io_kind::console | io_kind::by_console);
    EXPECT_TRUE(echoes());
    EXPECT_EQ(console_echo_off(console(), &kind), err::success);
    EXPECT_FALSE(echoes());
    EXPECT_EQ(console_echo_off(console(), &kind), err::already_exists);
    EXPECT_EQ(console_echo_on(console(), nullptr), err::success);
    EXPECT_TRUE(echoes());
    EXPECT_EQ(console_echo_on(console(), nullptr), err::already_exists);
}

TEST_F(PseudoTerminal, ReadsALineAndIsCancelledByItsPin) {
    ASSERT_EQ(write(master_, "ab\n", 3), 3);
    u8 kind = 0;
    char buffer[16];
    u32 done = 0;
    EXPECT_EQ(io_read(console(), &kind, nullptr, kvsync_no_timeout, buffer, 1, 16, &done),
              err::success);
    EXPECT_EQ(std::string(buffer, done), "ab\n");

    kvsync_pin_c pin;
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        sleep_ms(20);
        pin.cancel();
        // A read that did not end with the pin is ended by a line, and fails the test.
        if (!eventually([&] { return returned.load(); })) {
            EXPECT_EQ(write(master_, "late\n", 5), 5);
        }
    });
    EXPECT_EQ(io_read(console(), &kind, &pin, kvsync_no_timeout, buffer, 1, 16, &done),
              err::operation_aborted);
    returned = true;
    canceller.join();
    EXPECT_EQ(done, 0u);
}

TEST(IoTransferPosix, ClosedDescriptorIsNoHandle) {
    const kv_handle_t handle = handle_from_fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    handle_close(handle);
    u8 kind = 0;
    u32 done = 0;
    char buffer[4];
    EXPECT_EQ(io_read(handle, &kind, nullptr, kvsync_no_timeout, buffer, 1, 4, &done),
              err::invalid_handle);
    EXPECT_EQ(kind, 0);
}

}  // namespace
