#include <windows.h>

#include <new>

#include "base/kvsync_state.h"

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(kvsync_cs_t::storage));
static_assert(alignof(CRITICAL_SECTION) <= alignof(kvsync_cs_t));

// Valid only between init and delete.
CRITICAL_SECTION* native(kvsync_cs_t* cs) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(cs->storage));
}

}  // namespace

void kvsync_cs_init(kvsync_cs_t* cs) {
    InitializeCriticalSection(new (cs->storage) CRITICAL_SECTION);
}
void kvsync_cs_enter(kvsync_cs_t* cs) { EnterCriticalSection(native(cs)); }
void kvsync_cs_leave(kvsync_cs_t* cs) { LeaveCriticalSection(native(cs)); }
void kvsync_cs_delete(kvsync_cs_t* cs) { DeleteCriticalSection(native(cs)); }
