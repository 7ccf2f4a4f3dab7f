#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/file_ops_posix.h"
#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "tests/base/kvsync_test_support.h"
#include "tests/support/pseudo_terminal_posix.h"

namespace {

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
    // The terminal hands over input by lines, so the newline completes the read with 3 bytes
    // although 16 would fit.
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
        // Gives the read time to block, so that the cancel normally meets a waiting read.
        sleep_ms(20);
        pin.cancel();
        // A read that did not end with the pin is ended by a line, and fails the test.
        if (!eventually([&] { return returned.load(); })) {
            EXPECT_EQ(write(master_, "late\n", 5), 5);
        }
    });
    EXPECT_EQ(io_read(console(), &kind, &pin, kvsync_no_timeout, buffer, 1, 16, &done),
              err::operation_aborted);
    // Must come before the join: the canceller polls this flag and would otherwise go on to write
    // its line.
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
    // The descriptor is already closed, so no kind can be determined and the field keeps its 0.
    EXPECT_EQ(kind, 0);
}

}  // namespace
