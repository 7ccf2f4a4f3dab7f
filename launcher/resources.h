// The launcher's own resources: the OPTION texts that configure it and the compressed
// "lzmafile" resources, found in the executable that runs.
#pragma once

#include "base/types.h"

struct ResourceData {
    const u8* data;  // read-only, valid for the life of the process
    u32 size;
};

// The data of the resource of `type` and `name` (string names, matched without regard to case)
// in the running executable; (null, 0) when either is null, when there is no such resource,
// when it cannot be loaded, or when it is empty.
ResourceData FindResourceData(const char16_t* type, const char16_t* name);
