// The console signal handling of a real process: the probe beside this test program runs it
// and reports what it sees. Wine delivers Ctrl+C to a console of the probe's own, and creates
// windows only when it has a display: the window tests are skipped without one, and CTest runs
// them again under a virtual display.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

constexpr DWORD probe_exit_wait_ms = 30000;

std::wstring probe_path() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"console_signals_probe.exe";
}

bool windows_can_be_created() {
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return false;
    DestroyWindow(window);
    return true;
}

// A running probe: its output so far, and the writing end of its standard input if it has one.
class Probe {
public:
    ~Probe() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        close_input();
        if (output_ != nullptr) CloseHandle(output_);
    }

    bool start(const wchar_t* mode, DWORD creation_flags, bool with_input) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE child_output = nullptr;
        HANDLE child_input = nullptr;
        if (!CreatePipe(&output_, &child_output, &inherited, 0)) return false;
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        if (with_input) {
            if (!CreatePipe(&child_input, &input_, &inherited, 0)) return false;
            SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_input;
        startup.hStdOutput = child_output;
        startup.hStdError = child_output;
        std::wstring command = L"\"" + probe_path() + L"\" " + mode;
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                            creation_flags, nullptr, nullptr, &startup, &process_);
        CloseHandle(child_output);
        if (child_input != nullptr) CloseHandle(child_input);
        if (!started) process_ = {};
        return started != FALSE;
    }

    // Reads until the output holds `line` as a whole line, or it ends.
    bool read_until(const std::string& line) {
        while (!has_line(line)) {
            if (!read_more()) return false;
        }
        return true;
    }

    bool has_line(const std::string& line) const {
        return output.find(line + "\n") != std::string::npos;
    }

    void close_input() {
        if (input_ != nullptr) CloseHandle(input_);
        input_ = nullptr;
    }

    // Waits for the probe to end and reads the rest of its output; false when it did not end.
    bool finish(DWORD* exit_code) {
        if (WaitForSingleObject(process_.hProcess, probe_exit_wait_ms) != WAIT_OBJECT_0) {
            return false;
        }
        GetExitCodeProcess(process_.hProcess, exit_code);
        while (read_more()) {
        }
        return true;
    }

    DWORD process_id() const { return process_.dwProcessId; }
    DWORD main_thread_id() const { return process_.dwThreadId; }

    std::string output;

private:
    bool read_more() {
        char buffer[256];
        DWORD done = 0;
        if (!ReadFile(output_, buffer, sizeof buffer, &done, nullptr) || done == 0) return false;
        output.append(buffer, done);
        return true;
    }

    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
    HANDLE input_ = nullptr;
};

TEST(ConsoleSignalsCtrlC, CancelsTheInterruptPinAndDoesNotEndTheProcess) {
    // A console of its own, so that the Ctrl+C it sends to its console reaches nobody else.
    Probe probe;
    ASSERT_TRUE(probe.start(L"ctrl-c", CREATE_NEW_CONSOLE, false));
    DWORD exit_code = 0;
    ASSERT_TRUE(probe.finish(&exit_code)) << probe.output;
    const std::string& out = probe.output;
    EXPECT_TRUE(probe.has_line("windows: 0")) << out;  // a console process has no window
    ASSERT_TRUE(probe.has_line("ctrl-c sent")) << out;
    EXPECT_TRUE(probe.has_line("interrupt pin cancelled")) << out;
    EXPECT_TRUE(probe.has_line("returning")) << out;
    // Once the exit hook has removed the handler, the system's default handler ends the process.
    EXPECT_TRUE(probe.has_line("ctrl-c after the exit hook sent")) << out;
    EXPECT_FALSE(probe.has_line("ctrl-c after the exit hook survived")) << out;
}

// Wine generates no console event but Ctrl+C: GenerateConsoleCtrlEvent refuses Ctrl+Break, and
// nothing raises the close, logoff and shutdown events. The probe hands each of them to the
// system's dispatch routine instead, which runs the installed handlers as a delivery would.
TEST(ConsoleSignalsDispatch, StopEventsCancelTheInterruptPinAndOnlyCloseKeepsTheHandler) {
    struct SignalCase {
        const wchar_t* event;
        const char* dispatch;
    };
    const SignalCase cases[] = {
        {L"1", "dispatch returned"},       // Ctrl+Break
        {L"2", "dispatch still running"},  // close: the handler waits for the end of the process
        {L"5", "dispatch returned"},       // logoff
        {L"6", "dispatch returned"},       // shutdown
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event);
        Probe probe;
        ASSERT_TRUE(
            probe.start((std::wstring(L"dispatch ") + c.event).c_str(), CREATE_NEW_CONSOLE, false));
        DWORD exit_code = 1;
        ASSERT_TRUE(probe.finish(&exit_code)) << probe.output;
        EXPECT_EQ(exit_code, 0u) << probe.output;
        EXPECT_TRUE(probe.has_line("interrupt pin cancelled")) << probe.output;
        // Reported by the probe after the wait for the routine: an unhandled event would have
        // ended it in Wine's default handler, which exits with 0 for these events.
        EXPECT_TRUE(probe.has_line(c.dispatch)) << probe.output;
    }
}

struct WindowSearch {
    DWORD process;
    HWND found;
    int count;
};

BOOL CALLBACK note_signal_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process == search->process && std::wstring(name) == L"SignalWindow") {
        search->found = window;
        ++search->count;
    }
    return TRUE;
}

class SignalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windows_can_be_created()) GTEST_SKIP() << "no display: Wine creates no windows";
    }

    // Starts the probe without a console and finds its one signal window.
    void start(const wchar_t* mode, bool with_input) {
        ASSERT_TRUE(probe.start(mode, DETACHED_PROCESS, with_input));
        ASSERT_TRUE(probe.read_until("ready")) << probe.output;
        WindowSearch search{probe.process_id(), nullptr, 0};
        EnumWindows(note_signal_window, reinterpret_cast<LPARAM>(&search));
        ASSERT_EQ(search.count, 1) << "a second init must not start a second window";
        window = search.found;
    }

    std::string finish() {
        DWORD exit_code = 1;
        EXPECT_TRUE(probe.finish(&exit_code)) << "the probe did not end\n" << probe.output;
        EXPECT_EQ(exit_code, 0u) << probe.output;
        return probe.output;
    }

    Probe probe;
    HWND window = nullptr;
};

TEST_F(SignalWindow, IsHiddenTopLevelOnItsOwnThreadAndTheExitHookEndsThatThread) {
    start(L"exit", true);
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_EQ(std::wstring(title), L"SignalWindow");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS),
              WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS);
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), probe.main_thread_id());

    probe.close_input();
    const std::string out = finish();
    EXPECT_TRUE(probe.has_line("window on its own thread")) << out;
    EXPECT_TRUE(probe.has_line("interrupt pin not cancelled")) << out;
    EXPECT_TRUE(probe.has_line("window thread ended")) << out;
    EXPECT_TRUE(probe.has_line("window gone")) << out;
}

TEST_F(SignalWindow, CloseCancelsTheInterruptPinAndRemovesTheWindow) {
    start(L"close", false);
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    const std::string out = finish();
    EXPECT_TRUE(probe.has_line("interrupt pin cancelled")) << out;
    EXPECT_TRUE(probe.has_line("window gone")) << out;
}

// The system sends WM_ENDSESSION itself; posting it is the closest a test can get.
TEST_F(SignalWindow, TheEndOfTheSessionCancelsTheInterruptPinAndExitDoesNotWaitForIt) {
    start(L"session", false);
    ASSERT_TRUE(PostMessageW(window, WM_ENDSESSION, TRUE, 0));
    const std::string out = finish();
    EXPECT_TRUE(probe.has_line("interrupt pin cancelled")) << out;
    // The window's thread sleeps until the process ends; the exit hook did not wait for it.
    EXPECT_TRUE(probe.has_line("window thread running")) << out;
}

}  // namespace
