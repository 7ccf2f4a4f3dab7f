#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/file_ops_posix.h"
#include "isofs/password_iterator.h"
#include "tests/isofs/password_iterator_test_support.h"

PromptPipe make_prompt_pipe() {
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    return {handle_from_fd(ends[0]), handle_from_fd(ends[1])};
}

std::string drain_prompt_pipe(kv_handle_t read_end) {
    int waiting = 0;
    if (ioctl(fd_from_handle(read_end), FIONREAD, &waiting) != 0 || waiting <= 0) return {};
    std::string text(size_t(waiting), '\0');
    const ssize_t got = read(fd_from_handle(read_end), text.data(), text.size());
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

namespace {

constexpr int prompt_wait_ms = 5000;

// A pseudo-terminal: the slave end is the console of the POSIX port, the test types at the
// master end and reads what the terminal shows there.
class PasswordPrompt : public ::testing::Test {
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
    bool echoes() const {
        termios attributes{};
        EXPECT_EQ(tcgetattr(slave_, &attributes), 0);
        return (attributes.c_lflag & ECHO) != 0;
    }
    void set_echo(bool on) const {
        termios attributes{};
        ASSERT_EQ(tcgetattr(slave_, &attributes), 0);
        attributes.c_lflag = on ? attributes.c_lflag | ECHO : attributes.c_lflag & ~ECHO;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &attributes), 0);
    }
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
        IsoFs::PasswordIterator passwords(handle_from_fd(slave_), handle_from_fd(slave_));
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

    int master_ = -1;
    int slave_ = -1;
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
