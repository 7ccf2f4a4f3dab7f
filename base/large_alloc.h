// Large blocks for the synchronisation library: below 4096 bytes from the heap, from 4096 bytes
// on whole zero-filled pages straight from the system's virtual-memory service.
#pragma once

#include "base/types.h"

inline constexpr u32 large_alloc_page_threshold = 4096;

void* large_alloc(u32 size);
// `size` must be the size given to large_alloc.
void large_free(void* block, u32 size);

// The platform's page service, used for sizes of at least large_alloc_page_threshold.
void* large_pages_commit(u32 size);
void large_pages_release(void* block, u32 size);
