#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "tests/base/io_transfer_test_support.h"
#include "tests/base/kvsync_test_support.h"
#include "tests/base/test_folder.h"

namespace {

kv_handle_t handle_of(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? handle_invalid : reinterpret_cast<kv_handle_t>(handle);
}

}  // namespace

TestPipe make_test_pipe(bool asynchronous) {
    if (!asynchronous) {
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return {handle_invalid, handle_invalid};
        return {handle_of(read_end), handle_of(write_end)};
    }
    static std::atomic<u32> made{0};
    const std::wstring name = L"\\\\.\\pipe\\kv-io-test-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(made.fetch_add(1));
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    const HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    return {handle_of(server), handle_of(client)};
}

kv_handle_t open_null_device() {
    return handle_of(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
}

u32 pipe_bytes_waiting(kv_handle_t read_end) {
    DWORD waiting = 0;
    return PeekNamedPipe(reinterpret_cast<HANDLE>(read_end), nullptr, 0, nullptr, &waiting, nullptr)
               ? waiting
               : 0;
}

namespace {

// The process's console input; a process without a usable console gets a console of its own
// for the test when the system can give one (Wine needs a display for that).
class Win32Console : public ::testing::Test {
protected:
    void SetUp() override {
        if (open_input()) return;
        for (DWORD which : standard) saved_[which - STD_ERROR_HANDLE] = GetStdHandle(which);
        FreeConsole();
        own_console_ = AllocConsole() != FALSE;
        if (!own_console_ || !open_input()) GTEST_SKIP() << "no console to test with";
    }
    void TearDown() override {
        if (input_ != INVALID_HANDLE_VALUE) {
            SetConsoleMode(input_, mode_);
            CloseHandle(input_);
        }
        if (!own_console_) return;
        FreeConsole();
        for (DWORD which : standard) SetStdHandle(which, saved_[which - STD_ERROR_HANDLE]);
    }

    bool open_input() {
        input_ =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode_)) return true;
        if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
        input_ = INVALID_HANDLE_VALUE;
        return false;
    }
    kv_handle_t console() const { return reinterpret_cast<kv_handle_t>(input_); }
    void type(const std::u16string& keys) const {
        for (char16_t key : keys) {
            INPUT_RECORD press[2] = {};
            for (INPUT_RECORD& record : press) {
                record.EventType = KEY_EVENT;
                record.Event.KeyEvent.wRepeatCount = 1;
                record.Event.KeyEvent.wVirtualKeyCode = key == u'\r' ? VK_RETURN : 0;
                record.Event.KeyEvent.uChar.UnicodeChar = wchar_t(key);
            }
            press[0].Event.KeyEvent.bKeyDown = TRUE;
            DWORD written = 0;
            EXPECT_TRUE(WriteConsoleInputW(input_, press, 2, &written));
        }
    }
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

    static constexpr DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3] = {};  // by STD_... - STD_ERROR_HANDLE
    HANDLE input_ = INVALID_HANDLE_VALUE;
    DWORD mode_ = 0;
    bool own_console_ = false;
};

TEST_F(Win32Console, EchoSwitches) {
    u8 kind = 0;
    const err_t first = console_echo_on(console(), &kind);
    EXPECT_TRUE(first == err::success || first == err::already_exists) << first;
    EXPECT_EQ(kind, io_kind::console | io_kind::by_console);
    EXPECT_EQ(console_echo_off(console(), &kind), err::success);
    EXPECT_EQ(console_echo_off(console(), &kind), err::already_exists);
    EXPECT_EQ(console_echo_on(console(), nullptr), err::success);
    EXPECT_EQ(console_echo_on(console(), nullptr), err::already_exists);
}

TEST_F(Win32Console, ReadEndedByThePinDropsItsLineEnd) {
    ASSERT_TRUE(SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT));
    FlushConsoleInputBuffer(input_);
    std::string text;
    EXPECT_EQ(read_cancelled(&text, 1), err::operation_aborted);
    EXPECT_EQ(text, "");

    type(u"ab");
    EXPECT_EQ(read_cancelled(&text, 1), err::success);
    EXPECT_EQ(text, "ab");
}

// An asynchronous handle has no file pointer of its own; the transfers go on where the last
// one ended.
TEST(IoTransferWin32, AsynchronousFileKeepsItsPosition) {
    TestFolder folder;
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, folder.wide("f").c_str(),
                        open_flag::read | open_flag::write | open_flag::create |
                            open_flag::asynchronous),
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
