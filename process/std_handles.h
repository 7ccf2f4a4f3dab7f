// The process's standard handles, as the system reports them at the moment of the call (a
// program may have replaced them since it started). 0 and all-ones mean no handle.
#pragma once

#include "base/file_ops.h"

kv_handle_t std_input_handle();
kv_handle_t std_output_handle();
kv_handle_t std_error_handle();
