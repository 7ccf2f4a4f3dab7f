// The cancellable transfers: reads and writes of handles that a pin, or a deadline, can end.
// They run the loop of file_read and file_write over one call per handle kind. The kind is
// found once and kept by the caller (a byte, 0 until it is known); it says what the handle is
// and how its transfers are made and cancelled.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/pin.h"
#include "base/types.h"

namespace io_kind {
// The low three bits: what the handle is.
inline constexpr u8 console = 1;
inline constexpr u8 disk = 2;
inline constexpr u8 pipe = 3;  // or another character device
inline constexpr u8 other = 4;
inline constexpr u8 type_mask = 0x07;
// The bits 0x70: how its transfers are made.
inline constexpr u8 plain = 0x10;  // the system's plain synchronous read and write
inline constexpr u8 by_console = 0x20;
inline constexpr u8 native_sync = 0x30;
inline constexpr u8 native_async = 0x40;
inline constexpr u8 method_mask = 0x70;
}  // namespace io_kind

// Finds the kind of a handle: a disk file; a console (when the console mode can be read); a
// pipe or another character device; anything else. Non-consoles are transferred natively,
// synchronously or asynchronously as the handle was opened, or plainly when the native layer
// rejects the handle. 6 for no handle; `kind` stays 0 on failure.
err_t io_kind_determine(kv_handle_t handle, u8* kind);

// Reads until at least `minimum` bytes have come (or one call's worth when it is 0), at most
// `length`. `kind` (0: not yet known) is determined and stored on first use. When `pin` (or
// none) is cancelled the pending call is cancelled and the result is 995; a call is never
// started on a cancelled pin. A timeout below kvsync_no_timeout ends the transfer at its
// deadline with 121. `done` receives the bytes moved. 6 for no handle.
err_t io_read(kv_handle_t handle, u8* kind, pin_i* pin, u32 timeout_ms, void* buffer, u32 minimum,
              u32 length, u32* done);
// Writes the whole buffer, with the cancellation of io_read.
err_t io_write(kv_handle_t handle, u8* kind, pin_i* pin, u32 timeout_ms, const void* buffer,
               u32 length, u32* done);

// Switch the echo of console input off (processed line input is kept) or on. `kind` (or null)
// as for io_read. 87 for a handle that is not a console, 183 when the echo is already as asked.
err_t console_echo_off(kv_handle_t handle, u8* kind);
err_t console_echo_on(kv_handle_t handle, u8* kind);
