#include <pthread.h>

#include <new>

#include "base/kvsync_state.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(kvsync_cs_t::storage));
static_assert(alignof(pthread_mutex_t) <= alignof(kvsync_cs_t));

// The mutex is constructed in a byte array, hence the launder.
pthread_mutex_t* native(kvsync_cs_t* cs) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(cs->storage));
}

}  // namespace

void kvsync_cs_init(kvsync_cs_t* cs) {
    pthread_mutex_init(new (cs->storage) pthread_mutex_t, nullptr);
}
void kvsync_cs_enter(kvsync_cs_t* cs) { pthread_mutex_lock(native(cs)); }
void kvsync_cs_leave(kvsync_cs_t* cs) { pthread_mutex_unlock(native(cs)); }
void kvsync_cs_delete(kvsync_cs_t* cs) { pthread_mutex_destroy(native(cs)); }
