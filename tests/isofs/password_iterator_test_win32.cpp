#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "isofs/password_iterator.h"
#include "tests/support/console_win32.h"
#include "tests/support/test_pipe.h"

namespace {

using Win32ConsolePrompt = Win32ConsoleFixture;

// The typed line is read without showing on the screen (the cursor does not move), and the
// echo is on again afterwards; the prompt goes to the output handle, here a pipe.
TEST_F(Win32ConsolePrompt, ReadsWithoutEchoAndRestoresIt) {
    ASSERT_TRUE(
        SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    FlushConsoleInputBuffer(input_);
    const TestPipe out = make_test_pipe();
    ASSERT_TRUE(handle_valid(out.read_end));
    type(u"hidden\r");
    const COORD before = cursor();
    {
        IsoFs::PasswordIterator passwords(console(), out.write_end);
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
    EXPECT_EQ(drain_pipe(out.read_end), "password:\n");
    handle_close(out.read_end);
    handle_close(out.write_end);
}

}  // namespace
