#include <windows.h>

#include "process/std_handles.h"

namespace {

uintptr_t std_handle(DWORD which) { return reinterpret_cast<uintptr_t>(GetStdHandle(which)); }

}  // namespace

uintptr_t std_input_handle() { return std_handle(STD_INPUT_HANDLE); }
uintptr_t std_output_handle() { return std_handle(STD_OUTPUT_HANDLE); }
uintptr_t std_error_handle() { return std_handle(STD_ERROR_HANDLE); }
