/*
 * Maps the thread operations straight onto Win32 calls, with the kernel's thread handle as the
 * opaque handle, so closing it needs no further clean-up.
 */
#include <windows.h>

#include "base/threads_platform.h"

namespace {

DWORD WINAPI thread_entry(LPVOID record) {
    kvsync_thread_main(static_cast<kvsync_thread_t*>(record));
    return 0;
}

}  // namespace

void* kvsync_os_thread_create(kvsync_thread_t* record, u32 stack_bytes) {
    // Without the flag, a nonzero size would set the initially committed stack.
    return CreateThread(nullptr, stack_bytes, thread_entry, record,
                        stack_bytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
}

bool kvsync_os_thread_wait(void* handle, u32 timeout_ms) {
    // A failed wait reads as "not ended", like a timeout.
    return WaitForSingleObject(handle, timeout_ms) == WAIT_OBJECT_0;
}

void kvsync_os_thread_close(void* handle) { CloseHandle(handle); }

void kvsync_os_thread_raise_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}
