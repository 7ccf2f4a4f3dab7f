// Console control events, the end of the session and the closing of the signal window all become
// one signal: the cancellation of the interrupt pin. Waits that should end on an interrupt attach
// to that pin; the launcher's wait for its installer does not, so a Ctrl+C is left to the
// installer, which shares the console, while the launcher keeps waiting.
#pragma once

#include "base/kvsync_lock.h"
#include "base/pin.h"
#include "base/types.h"

// Console control event types.
inline constexpr u32 ctrl_c_event = 0;
inline constexpr u32 ctrl_break_event = 1;
inline constexpr u32 ctrl_close_event = 2;
inline constexpr u32 ctrl_logoff_event = 5;
inline constexpr u32 ctrl_shutdown_event = 6;

inline constexpr u32 thread_wait_without_limit = 0xFFFFFFFF;

// What console signal handling asks of the system.
class ConsoleSignalsSystem {
public:
    // Adds the console control handler to the system's list of handlers, or takes it out.
    virtual void install_handler() = 0;
    virtual void remove_handler() = 0;
    // Whether the process has a console to receive control events from.
    virtual bool has_console() = 0;
    // Starts the thread of the signal window and returns once the thread has tried to create
    // the window: the thread's handle, or none when no thread was started.
    virtual void* start_window_thread() = 0;
    // Asks the window's thread to destroy the window.
    virtual void post_stop(void* window) = 0;
    // Whether the thread has ended, waiting up to timeout_ms (or thread_wait_without_limit).
    virtual bool wait_thread(void* thread, u32 timeout_ms) = 0;
    virtual void close_thread(void* thread) = 0;
    // Never returns: the system ends the process.
    virtual void sleep_forever() = 0;

protected:
    ~ConsoleSignalsSystem() = default;
};

// The console-signal state of a process and the algorithms over it. Every field is touched
// under the console-signal lock, which is never held while waiting for a thread or sleeping.
// Constant-initialised and trivially destructible: the exit hook runs after static destructors.
class ConsoleSignals {
public:
    constexpr ConsoleSignals() = default;

    // The first call installs the handler, attaches the interrupt callback to `interrupt` and,
    // without a console, starts the signal window; true for that call. Later calls do nothing.
    bool init(ConsoleSignalsSystem& system, pin_i* interrupt);

    // The console control handler (after init): cancels the interrupt pin for the events that
    // ask the program to stop and answers true for them, so that the default handler does not
    // end the process. Does not return for a close event: the system ends the process when its
    // grace period is over.
    bool ctrl_handler(u32 event_type);

    // The signal window's procedure, on the window's thread.
    void window_created(void* window);
    void window_destroyed();
    // The user closed the window: cancels the interrupt pin (the window is destroyed next).
    void window_closed();
    // The session ends: forgets the window, cancels the interrupt pin and does not return.
    void session_ending();

    // At process end, once: removes the handler, waits until no handler call is in progress,
    // stops the signal window and its thread, and detaches the interrupt callback.
    void exit_hook();

private:
    static void on_interrupt(pin_callback_t* record);
    void wait_for_handlers();
    void stop_window();

    // First, so that the callback finds the state from its record.
    pin_callback_t interrupt_registration_{};
    kvsync_lock_t lock_{};
    bool initialised_ = false;
    bool closing_ = false;  // handlers that start afterwards do nothing
    bool session_ending_ = false;
    u32 active_handlers_ = 0;
    void* window_ = nullptr;
    void* window_thread_ = nullptr;
    ConsoleSignalsSystem* system_ = nullptr;
    pin_i* interrupt_ = nullptr;
};

// Installs the console signal handling of the process: the console control handler, the
// interrupt callback on shared pin 1, the signal window when there is no console, and the exit
// hook. Only the first call does anything.
void ConsoleSignalsInit();
