/*
 * Feeds prepared bytes to the password iterator through one pipe and collects its prompts from
 * another, so no terminal is needed. A single thread does everything in sequence: it writes the
 * input, closes that end, calls Next once per expected line and once more at the end, then
 * compares all the prompts in one go.
 */
#include "isofs/password_iterator.h"

#include <gtest/gtest.h>

#include <string>

#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "tests/support/test_pipe.h"

namespace {

// The cast keeps only the low byte of each unit, which is enough for the ASCII passwords expected
// here.
std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out += char(*text);
    return out;
}

// Lines typed into a pipe, one password per line; the prompt and a line end around each.
TEST(PasswordIterator, ReadsOneLineOfAPipePerPassword) {
    // 101 bytes over the 299 that are kept; the empty line after it would show any that spilled
    // into the next password.
    const std::string overlong(400, 'x');
    const std::string input = "secret\r\n" + overlong + "\r\n" + "\n" + "a\rb\n" +
                              std::string(299, 'y') + "\r\n" + "last";
    const struct {
        std::string password;
        const char* shows;
    } lines[] = {
        {"secret", "the \"\\r\" before the \"\\n\" is dropped"},
        {std::string(299, 'x'), "299 bytes are kept, the rest of the line is dropped"},
        {"", "an empty line is an empty password"},
        {"a\rb", "a \"\\r\" inside the line stays"},
        {std::string(299, 'y'), "a line of exactly 299 bytes loses only its line end"},
        {"last", "the end of the input ends the last line"},
    };
    const TestPipe in = make_test_pipe();
    const TestPipe out = make_test_pipe();
    ASSERT_TRUE(handle_valid(in.read_end) && handle_valid(out.read_end));
    u8 kind = 0;
    u32 done = 0;
    // Nothing reads yet, so the pipe has to buffer all 720 bytes or this write could block.
    ASSERT_EQ(io_write(in.write_end, &kind, nullptr, kvsync_no_timeout, input.data(),
                       u32(input.size()), &done),
              err::success);
    // Without this close, the read after "last" would wait for more input instead of seeing its
    // end.
    handle_close(in.write_end);

    IsoFs::PasswordIterator passwords(in.read_end, out.write_end);
    std::string prompts;
    for (const auto& line : lines) {
        char16_t* password = nullptr;
        ASSERT_EQ(passwords.Next(&password), err::success) << line.shows;
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(narrow(password), line.password) << line.shows;
        prompts += "password:\n";
    }
    // At the end of the input there is no line to give, rather than empty passwords forever.
    char16_t* password = reinterpret_cast<char16_t*>(1);
    const err_t end = passwords.Next(&password);
    EXPECT_TRUE(end == err::end_of_data || end == err::broken_pipe) << end;
    EXPECT_EQ(password, nullptr);
    // The failed call has prompted too, but adds no line end.
    prompts += "password:";
    EXPECT_EQ(drain_pipe(out.read_end), prompts);
    handle_close(in.read_end);
    handle_close(out.read_end);
    handle_close(out.write_end);
}

TEST(PasswordIterator, WithoutHandlesGivesNoPassword) {
    IsoFs::PasswordIterator passwords(handle_invalid, handle_invalid);
    // Starts non-null, so the null check below proves that Next cleared it.
    char16_t* password = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(passwords.Next(&password), err::invalid_handle);
    EXPECT_EQ(password, nullptr);
}

}  // namespace
