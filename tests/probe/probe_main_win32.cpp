// The probe installer: a child process for tests that records what it was given and exits with
// the code it is told. Its arguments are what it records, so it is controlled through the
// environment:
//   PROBE_REPORT  file the report is written to (standard output when unset)
//   PROBE_EXIT    its exit code, decimal (0 when unset)
//   PROBE_STDIN   when set, standard input is read to its end and recorded
//   PROBE_STDOUT, PROBE_STDERR  texts written to standard output and standard error
//   PROBE_HANDLE  a handle value, decimal: the identity of the file it refers to is recorded
//                 (a test shows so whether a handle of its own was inherited)
//   PROBE_WAIT    a folder: before anything else the probe ignores Ctrl+C, creates the file
//                 "ready" in it and waits until a file "go" appears there (a test so holds the
//                 probe running while it sends signals to its parent); it gives up after
//                 go_wait_limit_ms so that a test that failed half-way cannot leave it behind
//   PROBE_TIMESTAMP  when set, the first thing the probe does is write "timestamp: N\n" to
//                 standard error, N the system time in nanoseconds since 1970 (a benchmark
//                 compares it with the time it started the launcher at)
//   PROBE_SPAWN   a number of milliseconds: the probe starts a copy of itself and goes on without
//                 waiting for it (as a bootstrapper does). The copy holds its own executable
//                 open, denying its deletion, for that long, then writes its report to the file
//                 PROBE_SPAWN_REPORT (when set) and exits with 0: a test sees so whether the
//                 copy's files were still there when it ended, and whether its parent's waiter
//                 waited for it
//
// The report is UTF-8, one "key: value" line each, in this order: command_line, argc, argv[i],
// directory, stdin, stdout, stderr (none, or the file type: disk, char, pipe or unknown, with
// " console" for a console), input, handle, env (each variable in the order of the block), then
// the entries beside the probe, recursively, sorted by relative path: "dir: path" or
// "file: path size sha256" (the SHA-256 of the bytes in 64 hex digits). Control characters in
// texts, and every byte of the input other than printable ASCII (the backslash included), are
// written as \xNN.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/win32/boundary.h"
#include "image/sha256.h"
#include "tests/support/handle_write_win32.h"

namespace {

constexpr DWORD read_chunk = 64 * 1024;
constexpr DWORD go_poll_ms = 20;
constexpr DWORD go_wait_limit_ms = 120000;

std::string hex(u64 value, int digits) {
    static const char digit[] = "0123456789abcdef";
    std::string text(digits, '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = digit[value & 15];
    return text;
}

std::string escaped_byte(unsigned char byte) { return "\\x" + hex(byte, 2); }

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The UTF-8 form of a text for one report line.
std::string printable(const std::wstring& text) {
    std::string result;
    for (char c : utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        result += byte < 0x20 || byte == 0x7F ? escaped_byte(byte) : std::string(1, c);
    }
    return result;
}

std::string escaped_input(const std::string& bytes) {
    std::string result;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        result +=
            byte >= 0x20 && byte < 0x7F && byte != '\\' ? std::string(1, c) : escaped_byte(byte);
    }
    return result;
}

bool variable(const wchar_t* name, std::wstring* value) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return false;
    value->assign(n, L'\0');
    value->resize(GetEnvironmentVariableW(name, value->data(), n));
    return true;
}

std::string handle_kind(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
    DWORD mode = 0;
    const char* console = GetConsoleMode(handle, &mode) ? " console" : "";
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            return std::string("disk") + console;
        case FILE_TYPE_CHAR:
            return std::string("char") + console;
        case FILE_TYPE_PIPE:
            return std::string("pipe") + console;
        default:
            return std::string("unknown") + console;
    }
}

std::string read_to_end(HANDLE handle) {
    std::string bytes;
    std::vector<char> chunk(read_chunk);
    DWORD got = 0;
    while (ReadFile(handle, chunk.data(), read_chunk, &got, nullptr) && got > 0)
        bytes.append(chunk.data(), got);
    return bytes;
}

// The volume and index that identify the file a handle refers to, or "none".
std::string file_identity(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return "none";
    return "file " + hex(info.dwVolumeSerialNumber, 8) + " " +
           hex(u64(info.nFileIndexHigh) << 32 | info.nFileIndexLow, 16);
}

struct Entry {
    std::wstring path;  // relative to the probe's folder
    std::string line;
};

std::string file_line(const std::wstring& full, u64 size) {
    const HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::to_string(size) + " unreadable";
    Sha256 sha;
    sha256_init(sha);
    std::vector<char> chunk(read_chunk);
    DWORD got = 0;
    while (ReadFile(file, chunk.data(), read_chunk, &got, nullptr) && got > 0)
        sha256_update(sha, chunk.data(), got);
    CloseHandle(file);
    u8 digest[32];
    sha256_finish(sha, digest);
    std::string line = std::to_string(size) + " ";
    for (const u8 byte : digest) line += hex(byte, 2);
    return line;
}

// Directory links are listed as directories and not descended into.
void list_tree(const std::wstring& root, const std::wstring& relative,
               std::vector<Entry>* entries) {
    WIN32_FIND_DATAW found;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries->push_back({path, "dir: " + printable(path)});
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                list_tree(root, path, entries);
            continue;
        }
        const u64 size = u64(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        entries->push_back(
            {path, "file: " + printable(path) + " " + file_line(root + L"\\" + path, size)});
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring own_folder() {
    const std::wstring path = own_path();
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring current_folder() {
    std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
    path.resize(GetCurrentDirectoryW(DWORD(path.size()), path.data()));
    return path;
}

std::string environment_lines() {
    std::string lines;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != 0; entry += wcslen(entry) + 1)
        lines += "env: " + printable(entry) + "\n";
    FreeEnvironmentStringsW(block);
    return lines;
}

std::string report(int argc, wchar_t** argv, const std::string* input) {
    std::string text = "command_line: " + printable(GetCommandLineW()) + "\n";
    text += "argc: " + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i)
        text += "argv[" + std::to_string(i) + "]: " + printable(argv[i]) + "\n";
    text += "directory: " + printable(current_folder()) + "\n";
    text += "stdin: " + handle_kind(STD_INPUT_HANDLE) + "\n";
    text += "stdout: " + handle_kind(STD_OUTPUT_HANDLE) + "\n";
    text += "stderr: " + handle_kind(STD_ERROR_HANDLE) + "\n";
    if (input != nullptr) text += "input: " + escaped_input(*input) + "\n";
    std::wstring handle;
    if (variable(L"PROBE_HANDLE", &handle))
        text += "handle: " + printable(handle) + " " +
                file_identity(native(std::wcstoul(handle.c_str(), nullptr, 10))) + "\n";
    text += environment_lines();
    std::vector<Entry> entries;
    list_tree(own_folder(), L"", &entries);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (const Entry& entry : entries) text += entry.line + "\n";
    return text;
}

bool file_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Ctrl+C goes to every process on the console; this one leaves it to its parent.
void hold_until_go(const std::wstring& folder) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    const HANDLE ready = CreateFileW((folder + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    const std::wstring go = folder + L"\\go";
    for (DWORD waited = 0; !file_exists(go) && waited < go_wait_limit_ms; waited += go_poll_ms)
        Sleep(go_poll_ms);
}

// FILETIME counts 100 ns from 1601; Unix time from 1970.
constexpr u64 filetime_unix_epoch = 116444736000000000ull;

// The precise clock exists from Windows 8 on (and in Wine); before, the tick-bound one.
u64 unix_time_ns() {
    using precise_fn = void(WINAPI*)(FILETIME*);
    const auto precise = system_entry<precise_fn>(L"kernel32", "GetSystemTimePreciseAsFileTime");
    FILETIME now{};
    if (precise != nullptr)
        precise(&now);
    else
        GetSystemTimeAsFileTime(&now);
    const u64 ticks = u64(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    return (ticks - filetime_unix_epoch) * 100;
}

// The copy started by PROBE_SPAWN gets PROBE_HOLD in its place, and its report file as
// PROBE_REPORT; the probe's own environment is as before once the copy runs.
void spawn_copy(const std::wstring& hold_ms) {
    std::wstring own_report, spawn_report;
    const bool reports = variable(L"PROBE_REPORT", &own_report);
    const bool spawn_reports = variable(L"PROBE_SPAWN_REPORT", &spawn_report);
    SetEnvironmentVariableW(L"PROBE_SPAWN", nullptr);
    SetEnvironmentVariableW(L"PROBE_HOLD", hold_ms.c_str());
    SetEnvironmentVariableW(L"PROBE_REPORT", spawn_reports ? spawn_report.c_str() : nullptr);
    const std::wstring path = own_path();
    std::wstring command_line = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(L"PROBE_HOLD", nullptr);
    SetEnvironmentVariableW(L"PROBE_REPORT", reports ? own_report.c_str() : nullptr);
}

// The copy's part: its executable cannot be deleted while it holds it.
void hold_own_executable(const std::wstring& hold_ms) {
    const HANDLE held = CreateFileW(own_path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Sleep(DWORD(std::wcstoul(hold_ms.c_str(), nullptr, 10)));
    CloseHandle(held);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (GetEnvironmentVariableW(L"PROBE_TIMESTAMP", nullptr, 0) != 0)
        write_all(GetStdHandle(STD_ERROR_HANDLE),
                  "timestamp: " + std::to_string(unix_time_ns()) + "\n");
    std::wstring value;
    std::string input;
    if (variable(L"PROBE_WAIT", &value)) hold_until_go(value);
    const bool holding = variable(L"PROBE_HOLD", &value);
    if (holding) hold_own_executable(value);
    if (variable(L"PROBE_SPAWN", &value)) spawn_copy(value);
    const bool reads_input = variable(L"PROBE_STDIN", &value);
    if (reads_input) input = read_to_end(GetStdHandle(STD_INPUT_HANDLE));
    if (variable(L"PROBE_STDOUT", &value)) write_all(GetStdHandle(STD_OUTPUT_HANDLE), utf8(value));
    if (variable(L"PROBE_STDERR", &value)) write_all(GetStdHandle(STD_ERROR_HANDLE), utf8(value));

    const std::string text = report(argc, argv, reads_input ? &input : nullptr);
    if (variable(L"PROBE_REPORT", &value)) {
        const HANDLE file = CreateFileW(value.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        write_all(file, text);
        CloseHandle(file);
    } else {
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), text);
    }
    if (holding) return 0;
    return variable(L"PROBE_EXIT", &value) ? int(std::wcstoul(value.c_str(), nullptr, 10)) : 0;
}
