#include <windows.h>

#include <atomic>
#include <string>

#include "base/win32/boundary.h"
#include "tests/support/test_pipe.h"

TestPipe make_test_pipe(bool asynchronous) {
    if (!asynchronous) {
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return {handle_invalid, handle_invalid};
        return {handle_of(read_end), handle_of(write_end)};
    }
    static std::atomic<u32> made{0};
    const std::wstring name = L"\\\\.\\pipe\\kv-io-test-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(made.fetch_add(1));
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    const HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    return {handle_of(server), handle_of(client)};
}

kv_handle_t open_null_device() {
    return handle_of(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
}

u32 pipe_bytes_waiting(kv_handle_t read_end) {
    DWORD waiting = 0;
    return PeekNamedPipe(native(read_end), nullptr, 0, nullptr, &waiting, nullptr) ? waiting : 0;
}

std::string drain_pipe(kv_handle_t read_end) {
    std::string text(pipe_bytes_waiting(read_end), '\0');
    if (text.empty()) return text;
    DWORD got = 0;
    if (!ReadFile(native(read_end), text.data(), DWORD(text.size()), &got, nullptr)) got = 0;
    text.resize(got);
    return text;
}
