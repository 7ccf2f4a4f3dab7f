/*
 * Size alone picks the heap or the page service, on release as on allocation, so blocks carry no
 * header.
 */
#include "base/large_alloc.h"

#include <cstdlib>

void* large_alloc(u32 size) {
    if (size < large_alloc_page_threshold) return std::malloc(size);
    return large_pages_commit(size);
}

void large_free(void* block, u32 size) {
    if (block == nullptr) return;
    if (size < large_alloc_page_threshold)
        std::free(block);
    else
        large_pages_release(block, size);
}
