#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "tests/base/kvsync_test_support.h"
#include "tests/base/test_folder.h"
#include "tests/support/console_win32.h"

namespace {

// The console's input, read with a pin.
class Win32Console : public Win32ConsoleFixture {
protected:
    // Reads with a pin that another thread cancels once the keys typed before have been taken
    // into the read; a read that the pin does not end is ended by a line, which fails the test.
    err_t read_cancelled(std::string* text, u32 minimum) {
        kvsync_pin_c pin;
        std::atomic<bool> returned{false};
        std::thread canceller([&] {
            eventually([&] {
                DWORD events = 0;
                return GetNumberOfConsoleInputEvents(input_, &events) && events == 0;
            });
            sleep_ms(20);
            pin.cancel();
            if (!eventually([&] { return returned.load(); })) type(u"late\r");
        });
        char buffer[32];
        u32 done = 0;
        u8 kind = 0;
        const err_t error =
            io_read(console(), &kind, &pin, kvsync_no_timeout, buffer, minimum, 32, &done);
        returned = true;
        canceller.join();
        *text = std::string(buffer, done);
        return error;
    }
};

TEST_F(Win32Console, EchoSwitches) {
    u8 kind = 0;
    // The test does not set the echo mode beforehand, so either answer is right here; the later
    // calls start from a known state.
    const err_t first = console_echo_on(console(), &kind);
    EXPECT_TRUE(first == err::success || first == err::already_exists) << first;
    EXPECT_EQ(kind, io_kind::console | io_kind::by_console);
    EXPECT_EQ(console_echo_off(console(), &kind), err::success);
    EXPECT_EQ(console_echo_off(console(), &kind), err::already_exists);
    EXPECT_EQ(console_echo_on(console(), nullptr), err::success);
    EXPECT_EQ(console_echo_on(console(), nullptr), err::already_exists);
}

TEST_F(Win32Console, ReadEndedByThePinDropsItsLineEnd) {
    // Line input without echo, so a read stays pending until a line end arrives.
    ASSERT_TRUE(SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT));
    // Leftover events could complete the first read, which has to find no input.
    FlushConsoleInputBuffer(input_);
    std::string text;
    EXPECT_EQ(read_cancelled(&text, 1), err::operation_aborted);
    EXPECT_EQ(text, "");

    type(u"ab");
    // Two characters already meet the minimum of 1, so the cancelled read succeeds, whereas the
    // empty one above was aborted. In both cases the text holds no line end.
    EXPECT_EQ(read_cancelled(&text, 1), err::success);
    EXPECT_EQ(text, "ab");
}

// An asynchronous handle has no file pointer of its own; the transfers go on where the last
// one ended.
TEST(IoTransferWin32, AsynchronousFileKeepsItsPosition) {
    TestFolder folder;
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(
        file_open(&file, folder.wide("f").c_str(),
                  open_flag::read | open_flag::write | open_flag::create | open_flag::asynchronous),
        err::success);
    u8 kind = 0;
    u32 done = 0;
    EXPECT_EQ(io_write(file, &kind, nullptr, kvsync_no_timeout, "hel", 3, &done), err::success);
    EXPECT_EQ(kind, io_kind::disk | io_kind::native_async);
    EXPECT_EQ(io_write(file, &kind, nullptr, kvsync_no_timeout, "lo", 2, &done), err::success);
    ASSERT_EQ(file_seek(file, 1), err::success);
    char buffer[8];
    EXPECT_EQ(io_read(file, &kind, nullptr, kvsync_no_timeout, buffer, 3, 3, &done), err::success);
    EXPECT_EQ(std::string(buffer, done), "ell");
    EXPECT_EQ(io_read(file, &kind, nullptr, kvsync_no_timeout, buffer, 2, 8, &done),
              err::end_of_data);
    EXPECT_EQ(std::string(buffer, done), "o");
    handle_close(file);
}

}  // namespace
