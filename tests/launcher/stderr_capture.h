// Collects what the launcher writes to standard error in a file of a fresh folder, installed in
// place of the process's standard error for the life of the object.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "base/file_ops.h"
#include "launcher/diagnostics.h"
#include "tests/base/test_folder.h"

class StderrCapture {
public:
    StderrCapture() {
        constexpr u32 write_new = open_flag::write | open_flag::create | open_flag::truncate;
        EXPECT_EQ(file_open(&handle_, folder_.wide("stderr").c_str(), write_new), err::success);
        UtOutTestRedirect(ut_out_stderr, handle_);
    }
    ~StderrCapture() {
        UtOutTestRedirect(ut_out_stderr, handle_none);
        handle_close(handle_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    kv_handle_t handle() const { return handle_; }
    std::string written() const {
        std::ifstream in(folder_.at("stderr"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TestFolder folder_;
    kv_handle_t handle_ = handle_invalid;
};

// Turns the diagnostics switch on for the life of the object.
class UseStderr {
public:
    UseStderr() { use_stderr = true; }
    ~UseStderr() { use_stderr = false; }
};
