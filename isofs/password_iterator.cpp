#include "isofs/password_iterator.h"

#include <cstdlib>

#include "base/codepage.h"
#include "base/io_transfer.h"
#include "base/kvsync_wait.h"
#include "base/str.h"

namespace IsoFs {

namespace {

constexpr char prompt[] = "password:";
constexpr char line_end[] = "\n";
// Bytes of a line that are kept; the rest of a longer line is read and dropped.
constexpr u32 line_kept = 299;

err_t write_text(kv_handle_t handle, u8* kind, const char* text, u32 length) {
    if (!handle_valid(handle)) return err::success;
    u32 done = 0;
    return io_write(handle, kind, nullptr, kvsync_no_timeout, text, length, &done);
}

bool is_end_of_input(err_t error) { return error == err::end_of_data || error == err::broken_pipe; }

// One line, byte by byte so that nothing behind its "\n" is taken from the handle. The end of
// the input ends the line; an input that ends before a single byte gives its error, so that a
// reader asking again and again at the end of the input is not fed empty passwords.
err_t read_line(kv_handle_t handle, u8* kind, char (&line)[line_kept + 1], u32* kept) {
    *kept = 0;
    bool dropped = false;
    for (bool any = false;; any = true) {
        char byte = 0;
        u32 done = 0;
        err_t error = io_read(handle, kind, nullptr, kvsync_no_timeout, &byte, 1, 1, &done);
        if (error == err::success && done == 0) error = err::end_of_data;
        if (error != err::success) {
            if (any && is_end_of_input(error)) break;
            return error;
        }
        if (byte == '\n') break;
        if (*kept < line_kept)
            line[(*kept)++] = byte;
        else
            dropped = true;
    }
    if (!dropped && *kept > 0 && line[*kept - 1] == '\r') --*kept;
    line[*kept] = 0;
    return err::success;
}

// Through a volatile pointer: the buffer dies right after, and a plain fill could be dropped.
void wipe_bytes(char* bytes, u32 length) {
    volatile char* out = bytes;
    for (u32 i = 0; i < length; ++i) out[i] = 0;
}

}  // namespace

err_t PasswordIterator::Next(char16_t** password) {
    Clear();
    *password = nullptr;
    // The echo goes off before the prompt shows, so that nothing typed at the prompt is seen.
    // Input that is not a console (a pipe, a file) has no echo to switch; an echo that was
    // already off stays off.
    const bool echo_switched = console_echo_off(input_, &input_kind_) == err::success;
    char line[line_kept + 1];
    u32 kept = 0;
    err_t error = write_text(output_, &output_kind_, prompt, sizeof prompt - 1);
    if (error == err::success) error = read_line(input_, &input_kind_, line, &kept);
    if (echo_switched) console_echo_on(input_, &input_kind_);
    // The typed line end was not echoed.
    if (error == err::success) error = write_text(output_, &output_kind_, line_end, 1);
    if (error == err::success) {
        kv_heap_ma_c heap;
        password_ = ansi_to_wide_dup(heap, line);
        if (password_ == nullptr) error = err::out_of_memory;
    }
    wipe_bytes(line, sizeof line);
    *password = password_;
    return error;
}

void PasswordIterator::Clear() {
    if (password_ == nullptr) return;
    str::wipe(password_);
    std::free(password_);
    password_ = nullptr;
}

}  // namespace IsoFs
