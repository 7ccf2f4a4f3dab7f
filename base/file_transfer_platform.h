// The system's plain synchronous read and write of a handle, one call each.
#pragma once

#include "base/file_ops.h"

err_t system_read(kv_handle_t handle, void* buffer, u32 length, u32* moved);
err_t system_write(kv_handle_t handle, const void* buffer, u32 length, u32* moved);
