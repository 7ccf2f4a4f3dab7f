#include <windows.h>

#include "tests/scf/small_stack.h"

namespace {

struct Call {
    void (*fn)(void*);
    void* context;
};

DWORD WINAPI thread_main(void* arg) {
    const Call* call = static_cast<const Call*>(arg);
    call->fn(call->context);
    return 0;
}

}  // namespace

bool run_on_small_stack(void (*fn)(void* context), void* context) {
    Call call{fn, context};
    // The size is the reservation, as the linker's stack size is for the main thread.
    HANDLE thread = CreateThread(nullptr, small_stack_bytes, thread_main, &call,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}
