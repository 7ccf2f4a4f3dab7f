// The platform half of the password prompt tests: an anonymous pipe, and what waits in it.
#pragma once

#include <string>

#include "base/file_ops.h"

struct PromptPipe {
    kv_handle_t read_end = handle_invalid;
    kv_handle_t write_end = handle_invalid;
};

PromptPipe make_prompt_pipe();
// Everything written to the pipe so far (its write end must still be open).
std::string drain_prompt_pipe(kv_handle_t read_end);
