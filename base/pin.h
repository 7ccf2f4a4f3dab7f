// Pins: cancellation tokens to which callbacks can be attached. A callback runs once, outside the
// pin's lock, on the thread that cancels (or pulses) the pin, with its record as the argument.
#pragma once

#include <atomic>

#include "base/kvsync_lock.h"
#include "base/types.h"

struct pin_callback_t;
using pin_callback_fn = void (*)(pin_callback_t* record);

// Owned by the caller, usually on its stack.
struct pin_callback_t {
    std::atomic<pin_callback_fn> fn;
    pin_callback_t** link;  // the pointer that points at this record; none while detached
    pin_callback_t* next;
};
static_assert(sizeof(void*) != 4 || sizeof(pin_callback_t) == 12);

class pin_i {
public:
    // Marks the pin cancelled and runs every attached callback.
    virtual void cancel() = 0;
    // Runs every attached callback and leaves the pin not cancelled.
    virtual void pulse() = 0;
    // Attaches a callback; false when the pin is already cancelled.
    virtual bool add(pin_callback_fn fn, pin_callback_t* record) = 0;
    // Detaches a callback; false when it is no longer attached (it has fired or is firing).
    virtual bool remove(pin_callback_t* record) = 0;
    virtual i32 cancelled() = 0;

protected:
    ~pin_i() = default;
};

// Constant-initialised, so a pin in static storage works before any dynamic initialisation has
// run and needs no destruction at exit.
class kvsync_pin_c : public pin_i {
public:
    constexpr kvsync_pin_c() = default;

    void cancel() override;
    void pulse() override;
    bool add(pin_callback_fn fn, pin_callback_t* record) override;
    bool remove(pin_callback_t* record) override;
    i32 cancelled() override;

protected:
    constexpr explicit kvsync_pin_c(i32 mark) : mark_(mark) {}

private:
    // Sets the mark, detaches every record and runs them oldest first.
    void fire(i32 mark);

    std::atomic<i32> mark_{0};
    kvsync_lock_t lock_{};
    pin_callback_t* head_ = nullptr;  // newest first
};

// A pin in zero-initialised static storage.
using static_pin_t = kvsync_pin_c;

// A pin whose mark never changes: with 0 it never fires (callbacks are kept and never run), with
// 1 it is always cancelled (add always fails).
class const_pin_t final : public kvsync_pin_c {
public:
    constexpr explicit const_pin_t(i32 mark) : kvsync_pin_c(mark) {}
    void cancel() override {}
    void pulse() override {}
};

// Entries of the shared pin table.
inline constexpr u32 shared_pin_never = 0;          // never cancelled
inline constexpr u32 shared_pin_interrupt = 1;      // the user asked the program to stop
inline constexpr u32 shared_pin_ready = 3;          // cancelled when the table is set up
inline constexpr u32 shared_pin_shutdown = 5;       // the thread shutdown has begun
inline constexpr u32 shared_pin_shutdown_done = 6;  // the thread shutdown has ended
inline constexpr u32 shared_pin_exit = 7;           // the exit clean-up list runs
inline constexpr u32 shared_pin_always = 11;        // always cancelled; also any index above

pin_i* shared_pin(u32 index);
// Sets the table up once (the shared state does so when it is created).
void shared_pins_set_up();

// Waits until `pin` or `second` (none: only the first) is cancelled or the time is up; true when
// the first pin was. A null first pin is one that is never cancelled.
bool pin_wait(pin_i* pin, pin_i* second, u32 timeout_ms);

// Attaches `fn`, or runs it at once on this thread when the pin is already cancelled.
void pin_add_or_run(pin_i* pin, pin_callback_fn fn, pin_callback_t* record);
// Detaches a callback whose function clears the record's `fn` as its last step; when it has
// already been detached by a firing, waits for that firing to finish.
void pin_remove_or_wait(pin_i* pin, pin_callback_t* record);
