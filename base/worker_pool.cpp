#include "base/worker_pool.h"

#include "base/gate.h"
#include "base/kvsync_lock.h"
#include "base/pin.h"

namespace {

constexpr u32 worker_stack_bytes = 131072;

// On the worker thread's stack (and, for the hand-over of the first function, on the caller's).
struct worker_t {
    kvsync_fn fn;  // none: the worker ends
    void* data;
    kvsync_gate_t gate;
    worker_t* next;  // on the idle list
};

constinit kvsync_lock_t pool_lock;  // guards the idle list and the stopping flag
worker_t* idle_workers;
bool pool_stopping;
std::atomic<u32> pool_started;
pin_callback_t pool_stop;

// On shared pin 5: every idle worker is woken without a function and ends; a busy one ends
// after its current function.
void stop_pool(pin_callback_t*) {
    kvsync_lock(&pool_lock);
    worker_t* idle = idle_workers;
    idle_workers = nullptr;
    pool_stopping = true;
    kvsync_unlock(&pool_lock);
    while (idle != nullptr) {
        worker_t* next = idle->next;  // the record is gone once its worker has woken
        gate_post(&idle->gate);
        idle = next;
    }
}

void worker_main(void* start_record) {
    auto* start = static_cast<worker_t*>(start_record);
    worker_t self{start->fn, start->data, {}, nullptr};
    gate_post(&start->gate);
    do {
        self.fn(self.data);
        self.fn = nullptr;
        kvsync_lock(&pool_lock);
        if (pool_stopping) {
            gate_post(&self.gate);  // the wait below returns at once, without a function
        } else {
            self.next = idle_workers;
            idle_workers = &self;
        }
        kvsync_unlock(&pool_lock);
        gate_wait(&self.gate, nullptr, kvsync_no_timeout);
    } while (self.fn != nullptr);
}

}  // namespace

bool kvsync_run(kvsync_fn fn, void* data) {
    kvsync_lock(&pool_lock);
    worker_t* idle = idle_workers;
    if (idle != nullptr) idle_workers = idle->next;
    kvsync_unlock(&pool_lock);
    if (idle != nullptr) {
        idle->fn = fn;
        idle->data = data;
        gate_post(&idle->gate);
        return true;
    }
    u32 not_started = 0;
    if (pool_started.compare_exchange_strong(not_started, 1))
        pin_add_or_run(shared_pin(shared_pin_shutdown), stop_pool, &pool_stop);
    worker_t start{fn, data, {}, nullptr};
    if (!kvsync_thread_start_ex(worker_main, &start, nullptr, nullptr, worker_stack_bytes))
        return false;
    gate_wait(&start.gate, nullptr, kvsync_no_timeout);  // the worker has copied fn and data
    return true;
}
