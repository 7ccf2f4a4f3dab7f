/*
 * Fetches the current standard handle from Windows at each call, caching nothing.
 */
#include <windows.h>

#include "launcher/diagnostics_platform.h"

kv_handle_t diagnostic_std_handle(u32 index) {
    // Any index but ut_out_stderr selects standard output.
    const DWORD which = index == ut_out_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    return reinterpret_cast<kv_handle_t>(GetStdHandle(which));
}
