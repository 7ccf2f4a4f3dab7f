#include "process/console_signals.h"

#include <type_traits>

#include "base/clock.h"

namespace {

constexpr i32 poll_ms = 50;

bool asks_to_stop(u32 event_type) {
    switch (event_type) {
        case ctrl_c_event:
        case ctrl_break_event:
        case ctrl_close_event:
        case ctrl_logoff_event:
        case ctrl_shutdown_event:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The interrupt callback reaches the state through its record, the first member.
static_assert(std::is_standard_layout_v<ConsoleSignals>);
static_assert(std::is_trivially_destructible_v<ConsoleSignals>);

bool ConsoleSignals::init(ConsoleSignalsSystem& system, pin_i* interrupt) {
    kvsync_lock(&lock_);
    const bool first = !initialised_;
    if (first) {
        initialised_ = true;
        system_ = &system;
        interrupt_ = interrupt;
    }
    kvsync_unlock(&lock_);
    if (!first) return false;

    system.install_handler();
    pin_add_or_run(interrupt, on_interrupt, &interrupt_registration_);
    if (!system.has_console()) {
        void* thread = system.start_window_thread();
        kvsync_lock_guard_t held(&lock_);
        window_thread_ = thread;
    }
    return true;
}

bool ConsoleSignals::ctrl_handler(u32 event_type) {
    kvsync_lock(&lock_);
    const bool counts = !closing_;
    if (counts) ++active_handlers_;
    kvsync_unlock(&lock_);

    const bool handled = asks_to_stop(event_type);
    if (counts) {
        if (handled) interrupt_->cancel();
        kvsync_lock_guard_t held(&lock_);
        --active_handlers_;
    }
    if (event_type == ctrl_close_event) system_->sleep_forever();
    return handled;
}

void ConsoleSignals::window_created(void* window) {
    kvsync_lock_guard_t held(&lock_);
    window_ = window;
}

void ConsoleSignals::window_destroyed() {
    kvsync_lock_guard_t held(&lock_);
    window_ = nullptr;
}

void ConsoleSignals::window_closed() { interrupt_->cancel(); }

void ConsoleSignals::session_ending() {
    kvsync_lock(&lock_);
    window_ = nullptr;
    session_ending_ = true;
    kvsync_unlock(&lock_);
    interrupt_->cancel();
    system_->sleep_forever();
}

// Once interrupted, the window is asked to go and its thread is no longer waited for at exit:
// the interrupt may have come from that very thread, which may never end (end of session).
void ConsoleSignals::on_interrupt(pin_callback_t* record) {
    auto* self = reinterpret_cast<ConsoleSignals*>(record);
    {
        kvsync_lock_guard_t held(&self->lock_);
        self->window_thread_ = nullptr;
        if (self->window_ != nullptr) self->system_->post_stop(self->window_);
    }
    // The last step: the exit hook's detach waits for a firing callback until it gets here.
    record->fn.store(nullptr);
}

void ConsoleSignals::exit_hook() {
    kvsync_lock(&lock_);
    const bool was_closing = closing_;
    closing_ = true;
    kvsync_unlock(&lock_);
    if (was_closing) return;

    system_->remove_handler();
    wait_for_handlers();
    stop_window();
    pin_remove_or_wait(interrupt_, &interrupt_registration_);
}

void ConsoleSignals::wait_for_handlers() {
    kvsync_lock(&lock_);
    while (active_handlers_ > 0) {
        kvsync_unlock(&lock_);
        sleep_ms(poll_ms);
        kvsync_lock(&lock_);
    }
    kvsync_unlock(&lock_);
}

void ConsoleSignals::stop_window() {
    kvsync_lock(&lock_);
    if (window_ != nullptr) {
        system_->post_stop(window_);
        while (window_ != nullptr) {
            void* thread = window_thread_;
            kvsync_unlock(&lock_);
            // A thread that is no longer waited for still destroys its window on the stop.
            bool ended = false;
            if (thread != nullptr) {
                ended = system_->wait_thread(thread, poll_ms);
            } else {
                sleep_ms(poll_ms);
            }
            kvsync_lock(&lock_);
            if (ended) window_ = nullptr;
        }
    }
    void* thread = window_thread_;
    window_thread_ = nullptr;
    const bool session_ending = session_ending_;
    kvsync_unlock(&lock_);

    if (thread == nullptr) return;
    // A thread that received the end of the session sleeps until the system ends the process.
    if (!session_ending) system_->wait_thread(thread, thread_wait_without_limit);
    system_->close_thread(thread);
}
