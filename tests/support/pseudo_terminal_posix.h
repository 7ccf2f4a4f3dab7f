// A pseudo-terminal for the console tests of the POSIX port: the slave end is the console, the
// test types at the master end and reads there what the terminal shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/file_ops_posix.h"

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
    void set_echo(bool on) const {
        termios attributes{};
        ASSERT_EQ(tcgetattr(slave_, &attributes), 0);
        attributes.c_lflag = on ? attributes.c_lflag | ECHO : attributes.c_lflag & ~ECHO;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &attributes), 0);
    }

    int master_ = -1;
    int slave_ = -1;
};
