// boxes [NAME=VALUE...] PROGRAM [ARGS...]: runs PROGRAM with ARGS as its child, with this
// program's standard handles and its environment changed by the NAME=VALUE settings, and answers
// the child's message boxes. For each box of the child's process it writes to standard output
//   box caption: CAPTION
//   box text: TEXT
// in UTF-8, control characters (the line feeds of a text among them) as \xNN, and presses OK.
// When the child ends it writes "exit code: N" and exits with N. A child still running after
// the time-out is killed and the helper fails.
//
// The settings exist for TEMP: Wine gives the first Windows process of a Unix shell the TEMP of
// the prefix's registry, whatever the shell's environment says, but a Windows parent's
// environment reaches its child unchanged.
//
// Message boxes are real windows only under a display (xvfb-run); without one Wine's
// MessageBoxW returns at once and the helper sees no box.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/pool.h"
#include "base/win32/boundary.h"
#include "process/command_line.h"
#include "tests/support/handle_write_win32.h"

namespace {

constexpr DWORD run_time_out_ms = 120000;
constexpr DWORD poll_interval_ms = 50;
constexpr int timed_out_exit_code = 124;
constexpr int usage_exit_code = 125;
constexpr wchar_t box_class[] = L"#32770";
constexpr wchar_t static_class[] = L"Static";
constexpr int class_name_units = 32;
constexpr int window_text_units = 32768;

void print(const std::string& line) { write_all(GetStdHandle(STD_OUTPUT_HANDLE), line); }

void complain(const std::string& line) { write_all(GetStdHandle(STD_ERROR_HANDLE), line); }

std::string printable(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    static const char digit[] = "0123456789abcdef";
    std::string result;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            result += {'\\', 'x', digit[byte >> 4], digit[byte & 15]};
        else
            result += c;
    }
    return result;
}

std::wstring window_text(HWND window) {
    std::wstring text(window_text_units, L'\0');
    text.resize(GetWindowTextW(window, text.data(), window_text_units));
    return text;
}

bool has_class(HWND window, const wchar_t* name) {
    wchar_t found[class_name_units];
    return GetClassNameW(window, found, class_name_units) > 0 && std::wcscmp(found, name) == 0;
}

struct BoxSearch {
    DWORD process_id;
    const std::vector<HWND>* answered;
    HWND found;
};

// A visible dialog of the child's process not answered yet: visible only once its texts are set.
BOOL CALLBACK find_box(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.process_id || !IsWindowVisible(window) || !has_class(window, box_class))
        return TRUE;
    for (HWND answered : *search.answered)
        if (answered == window) return TRUE;
    search.found = window;
    return FALSE;
}

// The box's text is its static control with text; the icon is a static control too, without.
BOOL CALLBACK find_text(HWND window, LPARAM context) {
    auto& text = *reinterpret_cast<std::wstring*>(context);
    if (!has_class(window, static_class)) return TRUE;
    text = window_text(window);
    return text.empty();
}

void answer(HWND box) {
    std::wstring text;
    EnumChildWindows(box, find_text, reinterpret_cast<LPARAM>(&text));
    print("box caption: " + printable(window_text(box)) + "\n");
    print("box text: " + printable(text) + "\n");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

// Leading NAME=VALUE arguments go into the environment; returns the index of the program.
int apply_settings(int argc, wchar_t** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        wchar_t* equals = std::wcschr(argv[i], L'=');
        if (equals == nullptr || equals == argv[i]) break;
        *equals = L'\0';
        SetEnvironmentVariableW(argv[i], equals + 1);
    }
    return i;
}

// The child gets this program's standard handles, made inheritable for it.
bool start_child(wchar_t** args, PROCESS_INFORMATION* child) {
    kv_mp_c pool;
    wchar_t* command_line = wide(build_command_line(pool, utf16(args)));
    if (command_line == nullptr) return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, child) != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int program = apply_settings(argc, argv);
    if (program >= argc) {
        complain("usage: boxes [NAME=VALUE...] PROGRAM [ARGS...]\n");
        return usage_exit_code;
    }
    PROCESS_INFORMATION child = {};
    if (!start_child(argv + program, &child)) {
        complain("boxes: cannot start the program, error " + std::to_string(GetLastError()) + "\n");
        return usage_exit_code;
    }
    std::vector<HWND> answered;
    const ULONGLONG deadline = GetTickCount64() + run_time_out_ms;
    while (WaitForSingleObject(child.hProcess, poll_interval_ms) == WAIT_TIMEOUT) {
        if (GetTickCount64() >= deadline) {
            TerminateProcess(child.hProcess, timed_out_exit_code);
            complain("boxes: time-out, the program was killed\n");
            return timed_out_exit_code;
        }
        BoxSearch search = {child.dwProcessId, &answered, nullptr};
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) continue;
        answered.push_back(search.found);
        answer(search.found);
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    print("exit code: " + std::to_string(int(code)) + "\n");
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return int(code);
}
