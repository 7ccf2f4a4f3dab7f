#include "base/kvsync_event.h"

#include <cstddef>
#include <new>

#include "base/clock.h"
#include "base/kvsync_event_platform.h"
#include "base/kvsync_state.h"
#include "base/large_alloc.h"
#include "base/thread_id.h"

namespace {

constexpr i32 disarm_poll_ms = 10;

kvsync_event_node_t* node_of(pin_callback_t* callback) {
    return reinterpret_cast<kvsync_event_node_t*>(reinterpret_cast<char*>(callback) -
                                                  offsetof(kvsync_event_node_t, callback));
}

void fire(pin_callback_t* callback) {
    kvsync_event_node_t* node = node_of(callback);
    // The event is set before the flag, because disarm clears the event as soon as it sees the
    // flag. In the other order a late set could leave a reused node signalled.
    kvsync_os_event_set(node->event);
    node->fired.store(1);
}

kvsync_event_node_t* node_new() {
    void* block = large_alloc(sizeof(kvsync_event_node_t));
    if (block == nullptr) return nullptr;
    auto* node = new (block) kvsync_event_node_t{};
    node->event = kvsync_os_event_create();
    if (node->event == nullptr) {
        large_free(block, sizeof(kvsync_event_node_t));
        return nullptr;
    }
    return node;
}

}  // namespace

kvsync_event_node_t* kvsync_event_get() {
    kvsync_state_t* state = kvsync_state();
    if (state == nullptr) return nullptr;
    const u32 me = current_thread_id();
    kvsync_bucket_t* bucket = kvsync_bucket_of(state, me);
    kvsync_bucket_lock(bucket, me);
    kvsync_event_node_t* node = bucket->free_nodes;
    if (node != nullptr) bucket->free_nodes = node->next;
    kvsync_bucket_unlock(bucket);
    // A new node is made only after the bucket is unlocked, so other threads do not spin during an
    // allocation.
    return node != nullptr ? node : node_new();
}

void kvsync_event_put(kvsync_event_node_t* node) {
    if (node == nullptr) return;
    node->armed = 0;
    node->fired.store(0);
    kvsync_state_t* state = kvsync_state_published();
    if (state == nullptr) {  // after the teardown: nothing caches nodes any more
        kvsync_event_node_destroy(node);
        return;
    }
    const u32 me = current_thread_id();
    kvsync_bucket_t* bucket = kvsync_bucket_of(state, me);
    kvsync_bucket_lock(bucket, me);
    node->next = bucket->free_nodes;
    bucket->free_nodes = node;
    kvsync_bucket_unlock(bucket);
}

kvsync_handle_t kvsync_event_handle(kvsync_event_node_t* node) {
    return node != nullptr ? node->event : nullptr;
}

void kvsync_event_arm(kvsync_event_node_t* node, pin_i* pin) {
    if (node == nullptr || pin == nullptr) return;
    node->armed = 1;
    pin_add_or_run(pin, fire, &node->callback);
}

void kvsync_event_disarm(kvsync_event_node_t* node, pin_i* pin) {
    if (node == nullptr || pin == nullptr) return;
    // Successful removal means the callback did not run, so there is no event to clear.
    if (pin->remove(&node->callback)) {
        node->armed = 0;
        return;
    }
    // A node that was never armed has no callback to wait for, and the loop below would not end.
    if (node->armed == 0) return;
    while (node->fired.load() == 0) sleep_ms(disarm_poll_ms);
    kvsync_os_event_clear(node->event);
    node->armed = 0;
    node->fired.store(0);
}

void kvsync_event_node_destroy(kvsync_event_node_t* node) {
    kvsync_os_event_close(node->event);
    node->~kvsync_event_node_t();
    large_free(node, sizeof(kvsync_event_node_t));
}
