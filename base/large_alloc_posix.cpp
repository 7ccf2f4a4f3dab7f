#include <sys/mman.h>

#include "base/large_alloc.h"

// Anonymous private mappings arrive zero-filled and are released as a whole.
void* large_pages_commit(u32 size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void large_pages_release(void* block, u32 size) { munmap(block, size); }
