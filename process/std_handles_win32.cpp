#include <windows.h>

#include "base/win32/boundary.h"
#include "process/std_handles.h"

namespace {

kv_handle_t std_handle(DWORD which) { return handle_of(GetStdHandle(which)); }

}  // namespace

kv_handle_t std_input_handle() { return std_handle(STD_INPUT_HANDLE); }
kv_handle_t std_output_handle() { return std_handle(STD_OUTPUT_HANDLE); }
kv_handle_t std_error_handle() { return std_handle(STD_ERROR_HANDLE); }
