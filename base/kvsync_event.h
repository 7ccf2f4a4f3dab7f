// Event nodes: native event objects cached per thread bucket. Wait blocks borrow them while they
// block; code that must wait on a native handle and a pin at once arms one with the pin, so that
// cancelling the pin sets the event.
#pragma once

#include <atomic>

#include "base/pin.h"
#include "base/types.h"

// A native handle: a HANDLE on Windows, the futex event's address on POSIX.
using kvsync_handle_t = void*;

struct kvsync_event_node_t {
    pin_callback_t callback;  // sets the event when the armed pin is cancelled
    kvsync_handle_t event;    // manual-reset, created non-signalled
    u8 armed;
    std::atomic<u8> fired;
    kvsync_event_node_t* next;  // in a bucket's free list
};
static_assert(sizeof(void*) != 4 || sizeof(kvsync_event_node_t) == 24);

// An event node for the calling thread, or none when no event object can be had.
kvsync_event_node_t* kvsync_event_get();
// Gives a node back to the calling thread's bucket; its event must be clear. None does nothing.
void kvsync_event_put(kvsync_event_node_t* node);
// The node's native event, none for no node.
kvsync_handle_t kvsync_event_handle(kvsync_event_node_t* node);
// Sets the node's event when `pin` is cancelled (at once if it already is).
void kvsync_event_arm(kvsync_event_node_t* node, pin_i* pin);
// Undoes kvsync_event_arm; once it returns the pin's callback no longer runs, and a fired event
// is clear again.
void kvsync_event_disarm(kvsync_event_node_t* node, pin_i* pin);

// Closes the node's event and frees the node (the teardown of the shared state).
void kvsync_event_node_destroy(kvsync_event_node_t* node);
