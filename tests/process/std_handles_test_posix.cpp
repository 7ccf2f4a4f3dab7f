#include <gtest/gtest.h>

#include "process/std_handles.h"

namespace {

// Descriptor 0 is a valid descriptor, and must not become the "no handle" value.
TEST(StdHandles, EveryStandardDescriptorIsAHandle) {
    const uintptr_t handles[] = {std_input_handle(), std_output_handle(), std_error_handle()};
    for (uintptr_t handle : handles) {
        EXPECT_NE(handle, uintptr_t(0));
        EXPECT_NE(handle, ~uintptr_t(0));
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);
    EXPECT_NE(handles[0], handles[2]);
}

}  // namespace
