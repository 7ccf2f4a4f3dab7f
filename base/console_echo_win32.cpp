/*
 * Reads and writes the console input mode through the Windows API, handing back the system's error
 * code on failure.
 */
#include <windows.h>

#include "base/io_transfer_platform.h"

// Mode bits pass to and from the system untranslated, so a differing value must stop the build.
static_assert(console_mode::processed_input == ENABLE_PROCESSED_INPUT);
static_assert(console_mode::line_input == ENABLE_LINE_INPUT);
static_assert(console_mode::echo_input == ENABLE_ECHO_INPUT);

err_t console_mode_get(kv_handle_t handle, u32* mode) {
    DWORD got = 0;
    const BOOL ok = GetConsoleMode(reinterpret_cast<HANDLE>(handle), &got);
    *mode = got;
    return ok ? err::success : err_t(GetLastError());
}

err_t console_mode_set(kv_handle_t handle, u32 mode) {
    return SetConsoleMode(reinterpret_cast<HANDLE>(handle), mode) ? err::success
                                                                  : err_t(GetLastError());
}
