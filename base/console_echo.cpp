/*
 * Switches the echo of a console's line input by writing one of two fixed modes, not the mode read
 * with one bit changed.
 */
#include "base/io_transfer.h"
#include "base/io_transfer_platform.h"

namespace {

// Processed line input, with or without its echo.
constexpr u32 mode_echo_off = console_mode::processed_input | console_mode::line_input;
constexpr u32 mode_echo_on = mode_echo_off | console_mode::echo_input;

err_t console_echo_set(kv_handle_t handle, u8* kind, bool on) {
    if (!handle_valid(handle)) return err::invalid_handle;
    u8 found = 0;
    if (kind == nullptr) kind = &found;
    // A kind of 0 counts as not yet determined; a nonzero kind from the caller is used as it is,
    // without asking again.
    if (*kind == 0)
        if (const err_t error = io_kind_determine(handle, kind)) return error;
    if ((*kind & io_kind::type_mask) != io_kind::console) return err::invalid_parameter;
    u32 mode = 0;
    if (const err_t error = console_mode_get(handle, &mode)) return error;
    // Nothing is written when the echo is already as wanted, and the caller can tell this from a
    // real change.
    if (((mode & console_mode::echo_input) != 0) == on) return err::already_exists;
    return console_mode_set(handle, on ? mode_echo_on : mode_echo_off);
}

}  // namespace

err_t console_echo_off(kv_handle_t handle, u8* kind) {
    return console_echo_set(handle, kind, false);
}

err_t console_echo_on(kv_handle_t handle, u8* kind) { return console_echo_set(handle, kind, true); }
