// The POSIX port's executables carry no resources; host tests install in-memory ones instead.
#pragma once

#include "launcher/resources.h"

struct TestResource {
    const char16_t* type;
    const char16_t* name;
    const void* data;
    u32 size;
};

// Tests only: FindResourceData answers from the `count` entries of `table` until the next call;
// (null, 0) takes them away again. The table must outlive its use.
void resources_test_install(const TestResource* table, u32 count);
