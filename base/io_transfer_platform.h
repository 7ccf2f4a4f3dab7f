// What the cancellable transfers share with their platform files: the request of one transfer,
// the portable helpers the calls use, and the system facts and calls each platform gives.
#pragma once

#include "base/io_transfer.h"

inline constexpr u64 io_no_deadline = ~u64(0);

// One io_read or io_write.
struct io_request_t {
    kv_handle_t handle;
    u8 kind;
    bool write;
    pin_i* pin;    // or none
    u64 deadline;  // a tick_ms value, or io_no_deadline
};

// The milliseconds left before the deadline: kvsync_no_timeout without one, 0 once it passed.
u32 io_time_left(const io_request_t& request);
// How the request's calls are made: the kind's method, except that consoles are written plainly.
u8 io_method(const io_request_t& request);
bool pin_is_cancelled(pin_i* pin);
// A call of the plain kind: the system's synchronous read or write, which nothing cancels once
// it has started; not started (995, `own` set) on a cancelled pin.
err_t io_plain_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own);

// What is kept of `moved` bytes of a console read that the pin's Enter key ended: the line end
// it produced is dropped. `lf_pending` is set when a "\r" ended the data, so that its "\n" is
// still to be read.
u32 console_drop_line_end(const u8* data, u32 moved, bool* lf_pending);

// The console mode bits, as the system's console has them.
namespace console_mode {
inline constexpr u32 processed_input = 1;
inline constexpr u32 line_input = 2;
inline constexpr u32 echo_input = 4;
}  // namespace console_mode

enum class io_file_type_t : u8 { disk, character, pipe, other };
enum class io_native_mode_t : u8 { synchronous, asynchronous, rejected };

// Platform calls.
err_t io_file_type(kv_handle_t handle, io_file_type_t* type);
io_native_mode_t io_native_mode(kv_handle_t handle);
// Fail on a handle that is not a console.
err_t console_mode_get(kv_handle_t handle, u32* mode);
err_t console_mode_set(kv_handle_t handle, u32 mode);
// One transfer call of at most `length` bytes, made as the request's kind says. `own` is set
// when the call ended through the request's own cancellation (its pin or its deadline).
err_t io_transfer_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own);
