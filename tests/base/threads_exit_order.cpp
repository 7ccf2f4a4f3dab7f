// The thread shutdown waits for a worker that is still inside its function; once the exit
// clean-up list runs no worker starts any more; the list cancels shared pin 7.
#include <atomic>
#include <cstdio>

#include "base/clock.h"
#include "base/exit_cleanup.h"
#include "base/pin.h"
#include "base/threads.h"
#include "base/worker_pool.h"

namespace {

constexpr int max_polls = 20000;
constexpr u32 max_wait_ms = 20000;

std::atomic<int> busy_inside;
std::atomic<int> busy_done;
pin_callback_t exit_pin_callback;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void quick(void*) {}

// Still inside its function when the shutdown begins: it leaves only after pin 5 is cancelled.
void busy(void*) {
    busy_inside.store(1);
    pin_wait(shared_pin(shared_pin_shutdown), nullptr, max_wait_ms);
    sleep_ms(20);
    busy_done.store(1);
}

void run_at_exit() {
    say(kvsync_run(quick, nullptr) ? "run accepted at exit" : "run refused at exit");
    say(kvsync_thread_start(quick, nullptr) ? "thread started at exit" : "thread refused at exit");
}

void on_exit_pin(pin_callback_t*) { say("exit pin cancelled"); }

}  // namespace

int main() {
    if (!kvsync_run(quick, nullptr) || !kvsync_run(busy, nullptr)) say("run failed");
    for (int i = 0; i < max_polls && busy_inside.load() == 0; ++i) sleep_ms(1);
    kvsync_threads_shutdown();
    say(busy_done.load() != 0 ? "shutdown waited" : "shutdown returned early");
    say(shared_pin(shared_pin_shutdown_done)->cancelled() != 0 ? "shutdown ended"
                                                               : "pin 6 not cancelled");
    if (!shared_pin(shared_pin_exit)->add(on_exit_pin, &exit_pin_callback)) say("exit pin early");
    exit_cleanup_add(run_at_exit);
    say("main returned");
    return 0;
}
