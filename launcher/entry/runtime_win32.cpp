// The stub's own run-time support. The C++ run time's nothrow allocation forms wrap the throwing
// ones in a handler, and its guards of function-local statics can throw: either links the whole
// exception, unwinding and demangling machinery into the stub. Nothing here throws, so these
// forms do without it.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// A function-local static's guard (64 bits): its first byte marks the object constructed, its
// second byte a construction in progress. The first thread in constructs; others wait for it.
namespace {

std::atomic<unsigned char>* guard_byte(long long* guard, int index) {
    return reinterpret_cast<std::atomic<unsigned char>*>(reinterpret_cast<unsigned char*>(guard) +
                                                         index);
}

}  // namespace

extern "C" int __cxa_guard_acquire(long long* guard) {
    std::atomic<unsigned char>* done = guard_byte(guard, 0);
    std::atomic<unsigned char>* busy = guard_byte(guard, 1);
    for (;;) {
        if (done->load(std::memory_order_acquire) != 0) return 0;
        unsigned char idle = 0;
        if (busy->compare_exchange_strong(idle, 1, std::memory_order_acquire)) {
            if (done->load(std::memory_order_acquire) == 0) return 1;
            busy->store(0, std::memory_order_release);
            return 0;
        }
        SwitchToThread();
    }
}

extern "C" void __cxa_guard_release(long long* guard) {
    guard_byte(guard, 0)->store(1, std::memory_order_release);
    guard_byte(guard, 1)->store(0, std::memory_order_release);
}

extern "C" void __cxa_guard_abort(long long* guard) {
    guard_byte(guard, 1)->store(0, std::memory_order_release);
}
