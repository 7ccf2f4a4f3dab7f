// A program for the console signal tests. It installs the console signal handling twice, reports
// on its standard output what it sees, one line at a time, and goes on as its mode says:
//   ctrl-c   (run with a console of its own) sends Ctrl+C to its console and waits for the
//            interrupt pin; after the exit hook it sends Ctrl+C again, which must now end it.
//   close    (run without a console) waits for the interrupt pin, then for its window to go.
//   session  (run without a console) waits for the interrupt pin and returns.
//   exit     (run without a console) returns once its standard input ends.
//   dispatch N  (run with a console of its own) hands console event N to the system's own
//            dispatch routine, kernel32's CtrlRoutine, on a thread of its own, as the system
//            does for an event it delivers, and reports whether the routine returned. Wine
//            generates no event but Ctrl+C, so this is how the other events reach the handler.
//            After a close event, whose handler never returns, it ends itself as the system
//            does at the end of the grace period: a normal exit does not end while that
//            handler sleeps inside the dispatch (the exit hook's removal of the handler waits).
// In the window modes a check that runs after the exit hook reports whether the window's thread
// has ended and whether the window is gone.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "base/exit_cleanup.h"
#include "base/pin.h"
#include "base/win32/boundary.h"
#include "process/console_signals.h"
#include "process/std_handles.h"

namespace {

constexpr u32 interrupt_wait_ms = 20000;
constexpr DWORD window_gone_wait_ms = 10000;
constexpr DWORD window_poll_ms = 20;
// Long enough for any delivery of Ctrl+C; the process is ended well before in a good run.
constexpr DWORD survival_ms = 10000;
// Ample for a handler that returns; one that has not by then never will.
constexpr DWORD dispatch_return_wait_ms = 5000;

HWND signal_window;
HANDLE signal_window_thread;

void report(const char* line) {
    DWORD done = 0;
    HANDLE output = native(std_output_handle());
    WriteFile(output, line, DWORD(std::strlen(line)), &done, nullptr);
    WriteFile(output, "\n", 1, &done, nullptr);
}

struct WindowSearch {
    HWND found;
    int count;
};

BOOL CALLBACK note_signal_window(HWND window, LPARAM data) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process == GetCurrentProcessId() && std::wcscmp(name, L"SignalWindow") == 0) {
        auto* search = reinterpret_cast<WindowSearch*>(data);
        search->found = window;
        ++search->count;
    }
    return TRUE;
}

WindowSearch own_signal_windows() {
    WindowSearch search{nullptr, 0};
    EnumWindows(note_signal_window, reinterpret_cast<LPARAM>(&search));
    return search;
}

void report_interrupt(bool cancelled) {
    report(cancelled ? "interrupt pin cancelled" : "interrupt pin not cancelled");
}

void report_window_after_exit_hook() {
    const bool ended = signal_window_thread != nullptr &&
                       WaitForSingleObject(signal_window_thread, 0) == WAIT_OBJECT_0;
    report(ended ? "window thread ended" : "window thread running");
    report(IsWindow(signal_window) ? "window left" : "window gone");
}

void ctrl_c_after_exit_hook() {
    report("ctrl-c after the exit hook sent");
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(survival_ms);
    report("ctrl-c after the exit hook survived");
}

void wait_until_window_gone() {
    for (DWORD waited = 0; IsWindow(signal_window) && waited < window_gone_wait_ms;
         waited += window_poll_ms) {
        Sleep(window_poll_ms);
    }
    report(IsWindow(signal_window) ? "window left" : "window gone");
}

void wait_for_input_end() {
    char buffer[64];
    DWORD done = 0;
    HANDLE input = native(std_input_handle());
    while (ReadFile(input, buffer, sizeof buffer, &done, nullptr) && done != 0) {
    }
}

void dispatch(DWORD event_type) {
    const auto routine = system_entry<LPTHREAD_START_ROUTINE>(L"kernel32", "CtrlRoutine");
    if (routine == nullptr) {
        report("no dispatch routine");
        return;
    }
    HANDLE thread =
        CreateThread(nullptr, 0, routine,
                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(event_type)), 0, nullptr);
    if (thread == nullptr) {
        report("no dispatch thread");
        return;
    }
    report_interrupt(pin_wait(shared_pin(shared_pin_interrupt), nullptr, interrupt_wait_ms));
    const bool returned = WaitForSingleObject(thread, dispatch_return_wait_ms) == WAIT_OBJECT_0;
    CloseHandle(thread);
    report(returned ? "dispatch returned" : "dispatch still running");
    if (!returned) TerminateProcess(GetCurrentProcess(), 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* mode = argc >= 2 ? argv[1] : L"";
    const bool dispatching = std::wcscmp(mode, L"dispatch") == 0;
    if (argc != (dispatching ? 3 : 2)) return 2;
    const bool ctrl_c = std::wcscmp(mode, L"ctrl-c") == 0;
    // Registered first, so it runs after the exit hook of the console signal handling.
    if (!dispatching) {
        exit_cleanup_add(ctrl_c ? ctrl_c_after_exit_hook : report_window_after_exit_hook);
    }

    ConsoleSignalsInit();
    ConsoleSignalsInit();
    const WindowSearch windows = own_signal_windows();
    signal_window = windows.found;
    if (signal_window != nullptr) {
        const DWORD thread = GetWindowThreadProcessId(signal_window, nullptr);
        signal_window_thread = OpenThread(SYNCHRONIZE, FALSE, thread);
        report(thread != GetCurrentThreadId() ? "window on its own thread"
                                              : "window on the main thread");
    }
    report(windows.count == 0 ? "windows: 0" : windows.count == 1 ? "windows: 1" : "windows: 2+");
    report("ready");

    pin_i* interrupt = shared_pin(shared_pin_interrupt);
    if (ctrl_c) {
        report(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? "ctrl-c sent" : "ctrl-c not sent");
        report_interrupt(pin_wait(interrupt, nullptr, interrupt_wait_ms));
    } else if (std::wcscmp(mode, L"close") == 0) {
        report_interrupt(pin_wait(interrupt, nullptr, interrupt_wait_ms));
        wait_until_window_gone();
    } else if (std::wcscmp(mode, L"session") == 0) {
        report_interrupt(pin_wait(interrupt, nullptr, interrupt_wait_ms));
    } else if (dispatching) {
        dispatch(std::wcstoul(argv[2], nullptr, 10));
    } else if (std::wcscmp(mode, L"exit") == 0) {
        wait_for_input_end();
        report_interrupt(interrupt->cancelled() != 0);
    } else {
        return 2;
    }
    report("returning");
    return 0;
}
