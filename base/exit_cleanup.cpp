#include "base/exit_cleanup.h"

#include <atomic>
#include <cstdlib>

#include "base/kvsync_lock.h"
#include "base/thread_id.h"

namespace {

struct exit_node_t {
    exit_cleanup_fn fn;
    exit_node_t* next;
};

kvsync_lock_t list_lock;
exit_node_t* list_head;
std::atomic<u32> exiting_thread;

void run_at_exit() { exit_cleanup_run(); }

// Registered before any other static object is constructed, so the list runs after every later
// termination routine and static destructor, just before the run time shuts down.
struct exit_hook_t {
    exit_hook_t() { std::atexit(run_at_exit); }
};
__attribute__((init_priority(101))) exit_hook_t exit_hook;

}  // namespace

int exit_cleanup_add(exit_cleanup_fn fn) {
    auto* node = static_cast<exit_node_t*>(std::malloc(sizeof(exit_node_t)));
    if (node == nullptr) return -1;
    node->fn = fn;
    kvsync_lock_guard_t held(&list_lock);
    node->next = list_head;
    list_head = node;
    return 0;
}

void exit_cleanup_run() {
    exiting_thread.store(current_thread_id(), std::memory_order_release);
    for (;;) {
        kvsync_lock(&list_lock);
        exit_node_t* node = list_head;
        if (node != nullptr) list_head = node->next;
        kvsync_unlock(&list_lock);
        if (node == nullptr) return;
        node->fn();
        std::free(node);
    }
}

bool exit_in_progress() { return exiting_thread.load(std::memory_order_acquire) != 0; }
