#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "isofs/password_iterator.h"
#include "tests/isofs/password_iterator_test_support.h"

namespace {

kv_handle_t handle_of(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? handle_invalid : reinterpret_cast<kv_handle_t>(handle);
}

}  // namespace

PromptPipe make_prompt_pipe() {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return {};
    return {handle_of(read_end), handle_of(write_end)};
}

std::string drain_prompt_pipe(kv_handle_t read_end) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(read_end);
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return {};
    std::string text(waiting, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe, text.data(), waiting, &got, nullptr)) got = 0;
    text.resize(got);
    return text;
}

namespace {

// The process's console; a process without one gets a console of its own for the test when
// the system can give one (Wine needs a display for that).
class Win32ConsolePrompt : public ::testing::Test {
protected:
    void SetUp() override {
        if (open_console()) return;
        FreeConsole();
        own_console_ = AllocConsole() != FALSE;
        if (!own_console_ || !open_console()) GTEST_SKIP() << "no console to test with";
    }
    void TearDown() override {
        if (input_ != INVALID_HANDLE_VALUE) {
            SetConsoleMode(input_, mode_);
            CloseHandle(input_);
        }
        if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
        if (own_console_) FreeConsole();
    }
    bool open_console() {
        constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        input_ = CreateFileW(L"CONIN$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        screen_ = CreateFileW(L"CONOUT$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (input_ != INVALID_HANDLE_VALUE && screen_ != INVALID_HANDLE_VALUE &&
            GetConsoleMode(input_, &mode_))
            return true;
        for (HANDLE* handle : {&input_, &screen_}) {
            if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
            *handle = INVALID_HANDLE_VALUE;
        }
        return false;
    }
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
    COORD cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        EXPECT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
        return info.dwCursorPosition;
    }

    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    DWORD mode_ = 0;
    bool own_console_ = false;
};

// The typed line is read without showing on the screen (the cursor does not move), and the
// echo is on again afterwards; the prompt goes to the output handle, here a pipe.
TEST_F(Win32ConsolePrompt, ReadsWithoutEchoAndRestoresIt) {
    ASSERT_TRUE(SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                           ENABLE_ECHO_INPUT));
    FlushConsoleInputBuffer(input_);
    const PromptPipe out = make_prompt_pipe();
    ASSERT_TRUE(handle_valid(out.read_end));
    type(u"hidden\r");
    const COORD before = cursor();
    {
        IsoFs::PasswordIterator passwords(handle_of(input_), out.write_end);
        char16_t* password = nullptr;
        ASSERT_EQ(passwords.Next(&password), err::success);
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(std::u16string(password), u"hidden");
    }
    const COORD after = cursor();
    EXPECT_EQ(after.X, before.X);
    EXPECT_EQ(after.Y, before.Y);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(input_, &mode));
    EXPECT_NE(mode & ENABLE_ECHO_INPUT, 0u);
    EXPECT_EQ(drain_prompt_pipe(out.read_end), "password:\n");
    handle_close(out.read_end);
    handle_close(out.write_end);
}

}  // namespace
