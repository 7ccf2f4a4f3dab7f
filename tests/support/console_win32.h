// The process's console for the console tests of the Win32 layer: its input, where the test
// types keys, and its screen. A process without a usable console gets one of its own for the
// test when the system can give one (Wine needs a display for that).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/handle_of_win32.h"

class Win32ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (open_console()) return;
        for (DWORD which : standard) saved_[which - STD_ERROR_HANDLE] = GetStdHandle(which);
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
        if (!own_console_) return;
        FreeConsole();
        for (DWORD which : standard) SetStdHandle(which, saved_[which - STD_ERROR_HANDLE]);
    }

    kv_handle_t console() const { return handle_of(input_); }
    // Puts a press and a release of each key into the input; u'\r' is the Enter key.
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
    DWORD mode_ = 0;  // of the input when the test began

private:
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

    static constexpr DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3] = {};  // by STD_... - STD_ERROR_HANDLE
    bool own_console_ = false;
};
