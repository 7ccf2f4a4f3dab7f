// A Windows handle as the platform layer's handle, for tests that make handles themselves.
#pragma once

#include <windows.h>

#include "base/file_ops.h"

// INVALID_HANDLE_VALUE, all bits set, becomes handle_invalid.
inline kv_handle_t handle_of(HANDLE handle) { return reinterpret_cast<kv_handle_t>(handle); }
static_assert(~kv_handle_t(0) == handle_invalid);
