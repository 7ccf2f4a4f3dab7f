#include <windows.h>

#include "base/large_alloc.h"
#include "base/win32/ntdll.h"

void* large_pages_commit(u32 size) {
    void* base = nullptr;
    SIZE_T region = size;
    NTSTATUS status =
        NtAllocateVirtualMemory(GetCurrentProcess(), &base, 0, &region, MEM_COMMIT, PAGE_READWRITE);
    return status < 0 ? nullptr : base;
}

void large_pages_release(void* block, u32) {
    // MEM_RELEASE takes a zero size and the region's base address, and frees the entire region.
    SIZE_T region = 0;
    NtFreeVirtualMemory(GetCurrentProcess(), &block, &region, MEM_RELEASE);
}
