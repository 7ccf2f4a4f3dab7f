// Linked beside the shipped entry point into the launcher of the signal tests: it changes
// nothing the launcher does and writes what a test cannot see from outside to standard error.
//   "observer: interrupt pin cancelled"   when the interrupt pin is cancelled, as it happens
//   "observer: after the exit hook: interrupt pin cancelled|not cancelled"
//   "observer: after the exit hook: other threads N"   threads of the process besides the one
//                                                       that ends it
//   "observer: after the exit hook: signal window left|gone"
// The last three come from an exit clean-up function registered during static initialisation,
// before the launcher registers the exit hook of its console signal handling, so it runs after
// that hook has returned.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>

#include "base/exit_cleanup.h"
#include "base/pin.h"

namespace {

constexpr const wchar_t* signal_window_name = L"SignalWindow";

void report(const std::string& line) {
    const std::string text = "observer: " + line + "\r\n";
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()), &done, nullptr);
}

pin_callback_t interrupt_seen;

void on_interrupt(pin_callback_t*) { report("interrupt pin cancelled"); }

int other_threads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != GetCurrentThreadId()) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

bool own_signal_window_left() {
    for (HWND window = FindWindowExW(nullptr, nullptr, signal_window_name, signal_window_name);
         window != nullptr;
         window = FindWindowExW(nullptr, window, signal_window_name, signal_window_name)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) return true;
    }
    return false;
}

void after_exit_hook() {
    const std::string when = "after the exit hook: ";
    const bool cancelled = shared_pin(shared_pin_interrupt)->cancelled() != 0;
    report(when + (cancelled ? "interrupt pin cancelled" : "interrupt pin not cancelled"));
    report(when + "other threads " + std::to_string(other_threads()));
    report(when + (own_signal_window_left() ? "signal window left" : "signal window gone"));
}

struct Observer {
    Observer() {
        pin_add_or_run(shared_pin(shared_pin_interrupt), on_interrupt, &interrupt_seen);
        exit_cleanup_add(after_exit_hook);
    }
};

Observer observer;

}  // namespace
