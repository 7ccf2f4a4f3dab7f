// A thread handle is a heap record of the pthread and whether it has been joined: the handle's
// "signalled" state is a successful join, and closing an unjoined one detaches the thread.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/thread_id.h"
#include "base/threads_platform.h"

namespace {

struct posix_thread_t {
    pthread_t thread;
    bool joined;
};

constexpr long ns_per_ms = 1000000;
constexpr long ns_per_s = 1000000000;
// The highest scheduling priority a nice value can give; without the privilege to raise it the
// request fails and the thread keeps its priority.
constexpr int highest_nice = -20;

void* thread_entry(void* record) {
    kvsync_thread_main(static_cast<kvsync_thread_t*>(record));
    return nullptr;
}

timespec realtime_after(u32 ms) {
    timespec at;
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += time_t(ms / 1000);
    at.tv_nsec += long(ms % 1000) * ns_per_ms;
    if (at.tv_nsec >= ns_per_s) {
        ++at.tv_sec;
        at.tv_nsec -= ns_per_s;
    }
    return at;
}

}  // namespace

void* kvsync_os_thread_create(kvsync_thread_t* record, u32 stack_bytes) {
    void* block = std::malloc(sizeof(posix_thread_t));
    if (block == nullptr) return nullptr;
    auto* handle = new (block) posix_thread_t{};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_bytes != 0)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stack_bytes, PTHREAD_STACK_MIN));
    const int failed = pthread_create(&handle->thread, &attributes, thread_entry, record);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        std::free(block);
        return nullptr;
    }
    return handle;
}

bool kvsync_os_thread_wait(void* handle, u32 timeout_ms) {
    auto* thread = static_cast<posix_thread_t*>(handle);
    if (thread->joined) return true;
    if (timeout_ms == 0) {
        thread->joined = pthread_tryjoin_np(thread->thread, nullptr) == 0;
    } else {
        const timespec deadline = realtime_after(timeout_ms);
        thread->joined = pthread_timedjoin_np(thread->thread, nullptr, &deadline) == 0;
    }
    return thread->joined;
}

void kvsync_os_thread_close(void* handle) {
    auto* thread = static_cast<posix_thread_t*>(handle);
    if (!thread->joined) pthread_detach(thread->thread);
    thread->~posix_thread_t();
    std::free(handle);
}

void kvsync_os_thread_raise_priority() {
    setpriority(PRIO_PROCESS, id_t(current_thread_id()), highest_nice);
}
