// signals_helper MODE SETUP WORK: runs the bundled launcher SETUP, whose installer is the probe
// held at a signal file, signals it as MODE says, releases the installer and checks the run:
//   ctrl-c        SETUP runs on a console of its own; Ctrl+C is sent to that console
//   window-close  SETUP runs without a console; WM_CLOSE is posted to its signal window
//   window-exit   SETUP runs without a console; its signal window is left to the exit hook
// WORK is a fresh folder for the run: the launcher's TEMP, the probe's signal files and report.
// Every wait is bounded; the result is 0 when every check passed, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD installer_exit_code = 7;
constexpr DWORD ready_wait_ms = 60000;
constexpr DWORD observation_wait_ms = 10000;
constexpr DWORD launcher_exit_wait_ms = 60000;
constexpr DWORD poll_ms = 20;
constexpr const wchar_t* signal_window_name = L"SignalWindow";

// Paths given as Unix paths become drive paths, as the launcher's TEMP must be.
std::wstring full_path(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : std::wstring(path);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls `done` every poll_ms for up to `limit_ms`; true once it holds.
template <typename Condition>
bool within(DWORD limit_ms, Condition done) {
    for (DWORD waited = 0;; waited += poll_ms) {
        if (done()) return true;
        if (waited >= limit_ms) return false;
        Sleep(poll_ms);
    }
}

struct Check {
    int failures = 0;
    void operator()(bool passed, const char* what) {
        std::printf("%s: %s\n", passed ? "ok" : "FAILED", what);
        if (!passed) ++failures;
    }
};

// The launcher with its standard output and error on one pipe, read without blocking.
class Launcher {
public:
    ~Launcher() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_ != nullptr) CloseHandle(output_);
    }

    bool start(const std::wstring& setup, DWORD creation_flags) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE child_output = nullptr;
        if (!CreatePipe(&output_, &child_output, &inherited, 0)) return false;
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = child_output;
        startup.hStdError = child_output;
        std::wstring command = L"\"" + setup + L"\"";
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                            creation_flags, nullptr, nullptr, &startup, &process_);
        CloseHandle(child_output);
        if (!started) process_ = {};
        return started != FALSE;
    }

    bool running() { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    bool finish(DWORD* exit_code) {
        if (WaitForSingleObject(process_.hProcess, launcher_exit_wait_ms) != WAIT_OBJECT_0) {
            return false;
        }
        GetExitCodeProcess(process_.hProcess, exit_code);
        return true;
    }

    // Whether the output so far holds `line` as a whole line.
    bool has_line(const std::string& line) {
        collect();
        return output.find(line + "\r\n") != std::string::npos;
    }

    // Appends what the pipe holds to `output`.
    void collect() {
        char buffer[256];
        DWORD available = 0;
        DWORD done = 0;
        while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(output_, buffer, sizeof buffer, &done, nullptr) && done > 0) {
            output.append(buffer, done);
        }
    }

    DWORD process_id() const { return process_.dwProcessId; }

    std::string output;

private:
    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
};

// The launcher's signal window: a top-level window of that class and title owned by `process`.
HWND signal_window_of(DWORD process) {
    for (HWND window = FindWindowExW(nullptr, nullptr, signal_window_name, signal_window_name);
         window != nullptr;
         window = FindWindowExW(nullptr, window, signal_window_name, signal_window_name)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process) return window;
    }
    return nullptr;
}

// Ctrl+C reaches every process on a console: the helper joins the launcher's and ignores it.
bool send_ctrl_c(DWORD process) {
    FreeConsole();
    if (!AttachConsole(process)) return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
}

bool temp_folder_empty(const std::wstring& temp) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((temp + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

void set_up_environment(const std::wstring& work) {
    SetEnvironmentVariableW(L"TEMP", (work + L"\\temp").c_str());
    SetEnvironmentVariableW(L"TMP", (work + L"\\temp").c_str());
    SetEnvironmentVariableW(L"PROBE_WAIT", work.c_str());
    SetEnvironmentVariableW(L"PROBE_REPORT", (work + L"\\report.txt").c_str());
    SetEnvironmentVariableW(L"PROBE_EXIT", std::to_wstring(installer_exit_code).c_str());
}

// Signals the launcher while its installer is held; false when the run cannot go on.
bool signal_launcher(const std::wstring& mode, Launcher& launcher, Check& check) {
    const auto interrupt_seen = [&] {
        return launcher.has_line("observer: interrupt pin cancelled");
    };
    if (mode == L"ctrl-c") {
        check(send_ctrl_c(launcher.process_id()), "Ctrl+C sent to the launcher's console");
        check(within(observation_wait_ms, interrupt_seen), "the launcher's handler saw Ctrl+C");
        return true;
    }
    const HWND window = signal_window_of(launcher.process_id());
    check(window != nullptr, "the launcher owns a window titled and of class SignalWindow");
    if (window == nullptr) return false;
    check(!IsWindowVisible(window), "the signal window is hidden");
    check(GetAncestor(window, GA_PARENT) == GetDesktopWindow(), "the signal window is top-level");
    if (mode == L"window-close") {
        check(PostMessageW(window, WM_CLOSE, 0, 0) != FALSE, "WM_CLOSE posted");
        check(within(observation_wait_ms, [&] { return !IsWindow(window); }),
              "WM_CLOSE removed the signal window");
        check(within(observation_wait_ms, interrupt_seen), "WM_CLOSE cancelled the interrupt pin");
    }
    return true;
}

int run(const std::wstring& mode, const std::wstring& setup, const std::wstring& work) {
    const bool with_console = mode == L"ctrl-c";
    if (!with_console && mode != L"window-close" && mode != L"window-exit") return 2;
    const std::wstring temp = work + L"\\temp";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW(temp.c_str(), nullptr);
    set_up_environment(work);

    Check check;
    Launcher launcher;
    if (!launcher.start(setup, with_console ? CREATE_NEW_CONSOLE : DETACHED_PROCESS)) {
        std::printf("FAILED: the launcher could not be started\n");
        return 1;
    }
    const std::wstring ready_file = work + L"\\ready";
    within(ready_wait_ms, [&] { return exists(ready_file) || !launcher.running(); });
    const bool ready = exists(ready_file);
    check(ready, "the installer is running");
    const bool go_on = ready && signal_launcher(mode, launcher, check);
    if (go_on) check(launcher.running(), "the launcher is still running");

    // Released also after a failure, so that nothing is left waiting.
    CloseHandle(CreateFileW((work + L"\\go").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD exit_code = 0;
    const bool ended = launcher.finish(&exit_code);
    check(ended, "the launcher ended in time");
    launcher.collect();
    if (ended) {
        check(exit_code == installer_exit_code, "the launcher returned the installer's exit code");
        check(exists(work + L"\\report.txt"), "the installer ran to its end");
        check(temp_folder_empty(temp), "the temporary folder is removed");
        const bool interrupted = mode != L"window-exit";
        check(launcher.has_line(std::string("observer: after the exit hook: interrupt pin ") +
                                (interrupted ? "cancelled" : "not cancelled")),
              interrupted ? "the interrupt pin stays cancelled" : "the interrupt pin is untouched");
        check(launcher.has_line("observer: after the exit hook: other threads 0"),
              "no thread is left when the exit hook has returned");
        check(launcher.has_line("observer: after the exit hook: signal window gone"),
              "no signal window is left when the exit hook has returned");
    }
    std::printf("launcher output:\n%s", launcher.output.c_str());
    return check.failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    return run(argv[1], full_path(argv[2]), full_path(argv[3]));
}
