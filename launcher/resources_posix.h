// The POSIX port's executables carry no resources; host tests install in-memory ones instead.
#pragma once

#include "launcher/resources.h"

struct test_resource_t {
    const char16_t* type;
    const char16_t* name;
    const void* data;
    u32 size;
};

// Tests only: FindResourceData answers from the `count` entries of `table` until the next call;
// (null, 0) takes them away again. The table must outlive its use.
void ResourcesTestInstall(const test_resource_t* table, u32 count);
