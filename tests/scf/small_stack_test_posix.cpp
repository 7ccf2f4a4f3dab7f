#include <pthread.h>

#include "tests/scf/small_stack.h"

namespace {

struct Call {
    void (*fn)(void*);
    void* context;
};

void* thread_main(void* arg) {
    const Call* call = static_cast<const Call*>(arg);
    call->fn(call->context);
    return nullptr;
}

}  // namespace

bool run_on_small_stack(void (*fn)(void* context), void* context) {
    Call call{fn, context};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, small_stack_bytes) == 0 &&
                         pthread_create(&thread, &attr, thread_main, &call) == 0;
    pthread_attr_destroy(&attr);
    return started && pthread_join(thread, nullptr) == 0;
}
