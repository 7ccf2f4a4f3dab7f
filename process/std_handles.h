// The process's standard handles, as the system reports them at the moment of the call (a
// program may have replaced them since it started). 0 and all-ones mean no handle.
#pragma once

#include <cstdint>

uintptr_t std_input_handle();
uintptr_t std_output_handle();
uintptr_t std_error_handle();
