#include "base/pin.h"

#include <cstddef>

#include "base/clock.h"
#include "base/exit_cleanup.h"
#include "base/kvsync_wait.h"

namespace {

constexpr u32 static_pin_count = 10;  // entries 1 to 10
constexpr i32 firing_poll_ms = 10;

constinit const_pin_t never_cancelled{0};
constinit static_pin_t static_pins[static_pin_count];
constinit const_pin_t always_cancelled{1};
std::atomic<u32> table_ready;

// Does no set-up itself, so shared_pins_set_up can call it without recursion. Index 1 maps to
// static_pins[0] and index 10 to static_pins[9].
pin_i* table_entry(u32 index) {
    if (index == shared_pin_never) return &never_cancelled;
    if (index >= shared_pin_always) return &always_cancelled;
    return &static_pins[index - 1];
}

void cancel_exit_pin() { table_entry(shared_pin_exit)->cancel(); }

struct pin_waiter_t {
    pin_callback_t first;
    pin_callback_t second;
    kvsync_wait_t wait;
    std::atomic<u32> signalled_once;
    std::atomic<u32> first_fired;
};

pin_waiter_t* waiter_of(pin_callback_t* record, std::size_t offset) {
    return reinterpret_cast<pin_waiter_t*>(reinterpret_cast<char*>(record) - offset);
}

void on_first(pin_callback_t* record) {
    pin_waiter_t* waiter = waiter_of(record, offsetof(pin_waiter_t, first));
    // Stored before the signal so that the woken thread can see which pin fired.
    waiter->first_fired.store(1);
    kvsync_signal_once(&waiter->wait, &waiter->signalled_once);
    // Must stay the last access: once fn is null, pin_wait may return and its stack frame with
    // this record is gone.
    record->fn.store(nullptr);
}

void on_second(pin_callback_t* record) {
    pin_waiter_t* waiter = waiter_of(record, offsetof(pin_waiter_t, second));
    kvsync_signal_once(&waiter->wait, &waiter->signalled_once);
    record->fn.store(nullptr);
}

}  // namespace

void kvsync_pin_c::cancel() { fire(1); }
void kvsync_pin_c::pulse() { fire(0); }
i32 kvsync_pin_c::cancelled() { return mark_.load(); }

bool kvsync_pin_c::add(pin_callback_fn fn, pin_callback_t* record) {
    record->fn.store(nullptr);
    record->link = nullptr;
    kvsync_lock_guard_t held(&lock_);
    const bool inserted = mark_.load() == 0;
    if (inserted) {
        record->fn.store(fn);
        record->next = head_;
        if (head_ != nullptr) head_->link = &record->next;
        head_ = record;
        record->link = &head_;
    }
    return inserted;
}

bool kvsync_pin_c::remove(pin_callback_t* record) {
    kvsync_lock_guard_t held(&lock_);
    const bool attached = record->link != nullptr;
    if (attached) {
        *record->link = record->next;
        if (record->next != nullptr) record->next->link = record->link;
        record->link = nullptr;
    }
    return attached;
}

void kvsync_pin_c::fire(i32 mark) {
    kvsync_lock(&lock_);
    mark_.store(mark);
    pin_callback_t* oldest_first = nullptr;
    for (pin_callback_t* record = head_; record != nullptr;) {
        pin_callback_t* older = record->next;
        // A null link makes a concurrent remove return false, so its caller knows that the
        // callback is running or about to run. Pushing each record onto a second list reverses
        // newest first into oldest first.
        record->link = nullptr;
        record->next = oldest_first;
        oldest_first = record;
        record = older;
    }
    head_ = nullptr;
    kvsync_unlock(&lock_);
    // A record may be gone once its function has run: read the next one first.
    for (pin_callback_t* record = oldest_first; record != nullptr;) {
        pin_callback_t* newer = record->next;
        record->fn.load()(record);
        record = newer;
    }
}

void shared_pins_set_up() {
    if (table_ready.load() != 0) return;
    kvsync_addr_lock(&table_ready);
    // Tested again under the lock, since another thread may have finished the set-up meanwhile.
    // The flag is stored after the cancel, so whoever reads 1 finds the ready pin cancelled.
    const bool first = table_ready.load() == 0;
    if (first) {
        table_entry(shared_pin_ready)->cancel();
        table_ready.store(1);
    }
    kvsync_addr_unlock(&table_ready);
    if (first) exit_cleanup_add(cancel_exit_pin);
}

pin_i* shared_pin(u32 index) {
    shared_pins_set_up();
    return table_entry(index);
}

void pin_add_or_run(pin_i* pin, pin_callback_fn fn, pin_callback_t* record) {
    if (pin->add(fn, record)) return;
    // The failed add left fn null; the callback expects the same state as in a firing and clears
    // it at its end.
    record->fn.store(fn);
    fn(record);
}

void pin_remove_or_wait(pin_i* pin, pin_callback_t* record) {
    if (pin->remove(record)) return;
    while (record->fn.load() != nullptr) sleep_ms(firing_poll_ms);
}

bool pin_wait(pin_i* pin, pin_i* second, u32 timeout_ms) {
    // The never-cancelled pin still accepts the record, so the detaching below needs no special
    // case.
    if (pin == nullptr) pin = table_entry(shared_pin_never);
    pin_waiter_t waiter{};
    pin_add_or_run(pin, on_first, &waiter.first);
    if (second != nullptr) pin_add_or_run(second, on_second, &waiter.second);
    kvsync_wait(&waiter.wait, timeout_ms, true);
    // Both records must be detached or finished before the wait block is given up, because a late
    // callback still signals through it.
    pin_remove_or_wait(pin, &waiter.first);
    if (second != nullptr) pin_remove_or_wait(second, &waiter.second);
    kvsync_wait_done(&waiter.wait);
    // Read after detaching, so a first pin that fires just after the time ran out still counts.
    return waiter.first_fired.load() != 0;
}
