// The patch area: replacement bytes laid over the decoded image.
#pragma once

#include "base/errors.h"
#include "base/types.h"

// One patch: image bytes [image_start, image_end) read as `data` (inside the patch area).
struct CisoPatch {
    u64 image_start;
    u64 image_end;
    const u8* data;
};

// Walks the patch area of `area_size` bytes. Writes the first `capacity` patches to `patches`
// (may be null when capacity is 0) and the number of patches in the area to *count, so a first
// call with capacity 0 sizes the list. bad_format when an entry's head or data runs past the
// area or a patch's end overflows 64 bits; *count is 0 then.
err_t ciso_list_patches(const u8* area, u32 area_size, CisoPatch* patches, u32 capacity,
                        u32* count);
