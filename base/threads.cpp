#include "base/threads.h"

#include <cstdlib>
#include <new>

#include "base/exit_cleanup.h"
#include "base/kvsync_state.h"
#include "base/pin.h"
#include "base/threads_platform.h"

namespace {

constexpr u32 running_wait_ms = 50;
constexpr u32 ending_wait_ms = 10;
// Generations a finished thread is given to end: about 50 ms of ending waits.
constexpr u32 ending_generations = 5;

// The exit function, then the record is marked finished with the current generation.
void finish(kvsync_state_t* state, kvsync_thread_t* record) {
    // The exit function runs before the mark and outside the critical section, so a joiner that
    // sees the mark knows it has returned.
    if (record->exit_fn != nullptr) record->exit_fn(record->exit_data);
    kvsync_cs_enter(&state->threads_cs);
    record->finish_generation.store(state->generation.load());
    ++state->finished_count;
    kvsync_cs_leave(&state->threads_cs);
}

void join(kvsync_state_t* state, kvsync_thread_t* record) {
    bool ended = kvsync_os_thread_wait(record->handle, 0);
    while (!ended && record->finish_generation.load() == 0)
        ended = kvsync_os_thread_wait(record->handle, running_wait_ms);
    if (ended && record->finish_generation.load() == 0) finish(state, record);  // killed early
    while (!ended &&
           state->generation.load() - record->finish_generation.load() < ending_generations) {
        ended = kvsync_os_thread_wait(record->handle, ending_wait_ms);
        if (!ended) state->generation.fetch_add(1);
    }
    kvsync_os_thread_close(record->handle);
}

void free_record(kvsync_thread_t* record) {
    record->~kvsync_thread_t();
    std::free(record);
}

// Under the critical section: unlinks every record whose thread is past its function.
kvsync_thread_t* take_finished(kvsync_state_t* state) {
    kvsync_thread_t* reaped = nullptr;
    for (kvsync_thread_t** link = &state->threads; *link != nullptr;) {
        kvsync_thread_t* record = *link;
        if (record->finish_generation.load() == 0) {
            link = &record->next;
            continue;
        }
        *link = record->next;
        record->next = reaped;
        reaped = record;
        --state->thread_count;
        --state->finished_count;
    }
    return reaped;
}

}  // namespace

void kvsync_thread_main(kvsync_thread_t* record) {
    record->fn(record->data);
    // Raised before the mark, so the exit function and the thread's last steps, for which joiners
    // wait only briefly, run at the higher priority.
    kvsync_os_thread_raise_priority();
    finish(kvsync_state_published(), record);
}

bool kvsync_thread_start(kvsync_fn fn, void* data) {
    return kvsync_thread_start_ex(fn, data, nullptr, nullptr, 0);
}

bool kvsync_thread_start_ex(kvsync_fn fn, void* data, kvsync_fn exit_fn, void* exit_data,
                            u32 stack_bytes) {
    kvsync_state_t* state = kvsync_state();
    if (state == nullptr) return false;
    void* block = std::calloc(1, sizeof(kvsync_thread_t));
    if (block == nullptr) return false;
    auto* record =
        new (block) kvsync_thread_t{nullptr, fn, data, exit_fn, exit_data, nullptr, {0}, 0};
    if (!exit_in_progress()) record->handle = kvsync_os_thread_create(record, stack_bytes);
    if (record->handle == nullptr) {
        free_record(record);
        return false;
    }
    // The record is listed only once its handle is known, so that no join sees it half made.
    kvsync_cs_enter(&state->threads_cs);
    record->next = state->threads;
    state->threads = record;
    ++state->thread_count;
    kvsync_thread_t* reaped =
        state->finished_count > state->thread_count / 2 + 2 ? take_finished(state) : nullptr;
    kvsync_cs_leave(&state->threads_cs);
    while (reaped != nullptr) {
        kvsync_thread_t* next = reaped->next;
        join(state, reaped);
        free_record(reaped);
        reaped = next;
    }
    return true;
}

void kvsync_threads_shutdown() {
    kvsync_state_t* state = kvsync_state_published();
    if (state == nullptr) return;
    // This must precede the joins: idle pool workers wait without a timeout and end only once this
    // pin wakes them.
    shared_pin(shared_pin_shutdown)->cancel();
    for (;;) {
        kvsync_cs_enter(&state->threads_cs);
        kvsync_thread_t* record = state->threads;
        if (record != nullptr) {
            state->threads = record->next;
            --state->thread_count;
        }
        kvsync_cs_leave(&state->threads_cs);
        if (record == nullptr) break;
        join(state, record);
        free_record(record);
        kvsync_cs_enter(&state->threads_cs);
        // Unlike in take_finished, the thread may still have been running when it was unlinked, so
        // this count drops only after the join, when it has been marked finished.
        --state->finished_count;
        kvsync_cs_leave(&state->threads_cs);
    }
    shared_pin(shared_pin_shutdown_done)->cancel();
}
