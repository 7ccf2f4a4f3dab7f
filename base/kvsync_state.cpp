#include "base/kvsync_state.h"

#include <new>

#include "base/exit_cleanup.h"
#include "base/kvsync_event.h"
#include "base/large_alloc.h"
#include "base/pin.h"
#include "base/threads.h"

namespace {

constexpr u32 state_alloc_bytes = sizeof(kvsync_state_t) + alignof(kvsync_state_t) - 1;
static_assert(sizeof(void*) != 4 || state_alloc_bytes <= 2228, "the 32-bit state is 2228 bytes");
static_assert(sizeof(kvsync_bucket_t) == kvsync_bucket_bytes);

// Ticket counters are 11 bits wide; a carry out of a counter is masked off.
constexpr u32 next_ticket_shift = 20;
constexpr u32 served_ticket_shift = 8;
constexpr u32 ticket_mask = 0x7FF;

std::atomic<kvsync_state_t*> published;

inline void cpu_relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Adds 1 to the counter at `shift` with a compare-exchange; returns the counter's old value.
u32 bump_ticket(std::atomic<u32>* word, u32 shift) {
    u32 old = word->load();
    for (;;) {
        const u32 counter = (old >> shift) & ticket_mask;
        const u32 bumped =
            (old & ~(ticket_mask << shift)) | (((counter + 1) & ticket_mask) << shift);
        if (word->compare_exchange_weak(old, bumped)) return counter;
    }
}

void release(kvsync_state_t* state) {
    kvsync_cs_delete(&state->threads_cs);
    for (kvsync_bucket_t& bucket : state->buckets) {
        kvsync_event_node_t* node = bucket.free_nodes;
        while (node != nullptr) {
            kvsync_event_node_t* next = node->next;
            kvsync_event_node_destroy(node);
            node = next;
        }
    }
    // The block's address is stored inside the state, so it is copied out before the destructor
    // runs.
    void* raw = state->raw;
    state->~kvsync_state_t();
    large_free(raw, state_alloc_bytes);
}

void teardown() {
    kvsync_threads_shutdown();
    kvsync_state_t* state = published.exchange(nullptr);
    if (state != nullptr) release(state);
}

kvsync_state_t* create() {
    void* raw = large_alloc(state_alloc_bytes);
    if (raw == nullptr) return published.load();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + alignof(kvsync_state_t) - 1) &
                            ~uintptr_t(alignof(kvsync_state_t) - 1);
    auto* state = new (reinterpret_cast<void*>(start)) kvsync_state_t{};
    state->raw = raw;
    state->generation.store(1);
    kvsync_cs_init(&state->threads_cs);
    kvsync_state_t* winner = nullptr;
    if (!published.compare_exchange_strong(winner, state)) {
        release(state);
        return winner;
    }
    shared_pins_set_up();
    exit_cleanup_add(teardown);
    return state;
}

// The state exists before the program's main flow runs.
struct state_setup_t {
    state_setup_t() { kvsync_state(); }
};
state_setup_t state_setup;

}  // namespace

kvsync_state_t* kvsync_state() {
    kvsync_state_t* state = published.load();
    return state != nullptr ? state : create();
}

kvsync_state_t* kvsync_state_published() { return published.load(); }

u32 kvsync_thread_hash(u32 x) {
    // Unsigned arithmetic wraps modulo 2^32. An input of 0 ends as 0xCAA3CAA3, which selects
    // bucket 3 of 32.
    u32 h = ~x + (x << 15);
    h ^= h >> 12;
    h *= 5;
    h ^= h >> 4;
    h *= 2057;
    h ^= h >> 16;
    return h;
}

kvsync_bucket_t* kvsync_bucket_of(kvsync_state_t* state, u32 thread_id) {
    return &state->buckets[kvsync_thread_hash(thread_id) % kvsync_bucket_count];
}

void kvsync_bucket_lock(kvsync_bucket_t* bucket, u32 thread_id) {
    // On a fresh bucket the first thread draws ticket 0 and enters at once; the next draws 1 and
    // spins until an unlock advances the served counter. Locking again while holding would spin
    // forever.
    const u32 mine = bump_ticket(&bucket->ticket, next_ticket_shift);
    while (((bucket->ticket.load() >> served_ticket_shift) & ticket_mask) != mine) cpu_relax();
    bucket->owner.store(thread_id, std::memory_order_relaxed);
}

void kvsync_bucket_unlock(kvsync_bucket_t* bucket) {
    // The owner is cleared before the next ticket is served, otherwise this store could erase the
    // new holder's id.
    bucket->owner.store(0, std::memory_order_relaxed);
    bump_ticket(&bucket->ticket, served_ticket_shift);
}
