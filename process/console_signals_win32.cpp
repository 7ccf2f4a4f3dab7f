// Console control events arrive on threads the system creates for them. A process without a
// console gets no such events, so it keeps a hidden top-level window on a thread of its own to
// hear WM_CLOSE and WM_ENDSESSION. That thread is created directly rather than through the
// thread list: it lives until the exit hook stops it, after the main flow's thread shutdown,
// which would otherwise wait for it forever.
#include <windows.h>

#include "base/exit_cleanup.h"
#include "base/win32/boundary.h"
#include "process/console_signals.h"

namespace {

constexpr const char16_t* signal_window_name = u"SignalWindow";
constexpr DWORD signal_window_style = WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
static_assert(signal_window_style == 0x04C80000);
static_assert(thread_wait_without_limit == INFINITE);
constexpr int signal_window_position = 100;
constexpr int signal_window_size = 200;
// Posted to make the window's thread destroy the window.
constexpr UINT signal_window_stop = WM_USER + 100;
// Every kind of sharing: another process may hold the console input open in any way.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constinit ConsoleSignals process_signals;

BOOL WINAPI ConsoleCtrlHandler(DWORD event_type) {
    return process_signals.ctrl_handler(event_type) ? TRUE : FALSE;
}

LRESULT CALLBACK signal_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            process_signals.window_created(window);
            break;
        case WM_DESTROY:
            process_signals.window_destroyed();
            break;
        case WM_CLOSE:
            process_signals.window_closed();
            DestroyWindow(window);
            return 0;
        case signal_window_stop:
            DestroyWindow(window);
            return 0;
        case WM_ENDSESSION:
            if (wparam != 0) process_signals.session_ending();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI signal_window_thread(LPVOID started) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = signal_window_procedure;
    window_class.lpszClassName = wide(signal_window_name);
    RegisterClassW(&window_class);
    HWND window =
        CreateWindowExW(0, wide(signal_window_name), wide(signal_window_name), signal_window_style,
                        signal_window_position, signal_window_position, signal_window_size,
                        signal_window_size, nullptr, nullptr, nullptr, nullptr);
    SetEvent(static_cast<HANDLE>(started));
    if (window == nullptr) return 0;
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_HIDE);

    MSG msg;
    while (IsWindow(window) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

class ConsoleSignalsWin32 final : public ConsoleSignalsSystem {
public:
    void install_handler() override { SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE); }
    void remove_handler() override { SetConsoleCtrlHandler(ConsoleCtrlHandler, FALSE); }

    // A failed open of the console input is the sign that there is no console.
    bool has_console() override {
        HANDLE input =
            CreateFileW(L"CONIN$", GENERIC_READ, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
        if (input == INVALID_HANDLE_VALUE) return false;
        CloseHandle(input);
        return true;
    }

    void* start_window_thread() override {
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (started == nullptr) return nullptr;
        HANDLE thread = CreateThread(nullptr, 0, signal_window_thread, started, 0, nullptr);
        if (thread != nullptr) WaitForSingleObject(started, INFINITE);
        CloseHandle(started);
        return thread;
    }

    void post_stop(void* window) override {
        PostMessageW(static_cast<HWND>(window), signal_window_stop, 0, 0);
    }

    bool wait_thread(void* thread, u32 timeout_ms) override {
        return WaitForSingleObject(thread, timeout_ms) == WAIT_OBJECT_0;
    }

    void close_thread(void* thread) override { CloseHandle(thread); }

    void sleep_forever() override {
        for (;;) Sleep(INFINITE);
    }
};

constinit ConsoleSignalsWin32 win32_system;

void run_exit_hook() { process_signals.exit_hook(); }

}  // namespace

void ConsoleSignalsInit() {
    if (process_signals.init(win32_system, shared_pin(shared_pin_interrupt))) {
        exit_cleanup_add(run_exit_hook);
    }
}
