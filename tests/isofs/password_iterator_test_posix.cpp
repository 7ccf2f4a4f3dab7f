#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/file_ops_posix.h"
#include "isofs/password_iterator.h"
#include "tests/support/pseudo_terminal_posix.h"

namespace {

constexpr int prompt_wait_ms = 5000;

// The prompt on a pseudo-terminal.
class PasswordPrompt : public PseudoTerminal {
protected:
    // Types the line once the prompt has been written, i.e. once Next is about to read.
    std::string type_after_prompt(const std::string& line, char16_t** password, err_t* error) {
        std::string shown;
        std::thread typist([&] {
            char buffer[64];
            while (shown.find("password:") == std::string::npos) {
                // A prompt that never comes fails the test instead of hanging it.
                pollfd ready{master_, POLLIN, 0};
                if (poll(&ready, 1, prompt_wait_ms) != 1) return;
                const ssize_t got = read(master_, buffer, sizeof buffer);
                if (got <= 0) return;
                shown.append(buffer, size_t(got));
            }
            EXPECT_EQ(write(master_, line.data(), line.size()), ssize_t(line.size()));
        });
        IsoFs::PasswordIterator passwords(console(), console());
        *error = passwords.Next(password);
        typist.join();
        EXPECT_EQ(*password != nullptr, *error == err::success);
        if (*password != nullptr) typed_ = narrow(*password);
        // What the terminal showed while the line was read and after.
        char buffer[64];
        if (*error != err::success) return shown;
        for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;) {
            shown.append(buffer, size_t(got));
            if (shown.find('\n', shown.find("password:")) != std::string::npos) break;
        }
        return shown;
    }
    static std::string narrow(const char16_t* text) {
        std::string out;
        for (; *text != 0; ++text) out += char(*text);
        return out;
    }

    std::string typed_;
};

TEST_F(PasswordPrompt, ReadsWithoutEchoAndRestoresIt) {
    for (const bool echo_before : {true, false}) {
        set_echo(echo_before);
        char16_t* password = nullptr;
        err_t error = 0;
        const std::string shown = type_after_prompt("hidden\n", &password, &error);
        EXPECT_EQ(error, err::success);
        EXPECT_EQ(typed_, "hidden");
        // The terminal maps the prompt's "\n" to "\r\n"; the typed letters never appear.
        EXPECT_EQ(shown, "password:\r\n") << "echo before: " << echo_before;
        EXPECT_EQ(echoes(), echo_before);
    }
}

}  // namespace
