// The Windows side of the ciso command's process ties: WriteConsoleW for consoles (which take
// UTF-16 whatever the code page), WriteFile for files and pipes, SetConsoleCtrlHandler, and
// RtlGenRandom (advapi32's SystemFunction036).
#include <windows.h>

#include <atomic>

#include "base/str.h"
#include "tools/ciso/console.h"

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

std::atomic<int> interrupt_count{0};
constexpr u32 console_chunk = 1024;  // UTF-16 units per WriteConsoleW call

HANDLE handle_of(CisoStream stream) {
    return GetStdHandle(stream == CisoStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// A UTF-8 sequence is never cut: each piece ends at a character boundary.
err_t write_console(HANDLE handle, const char* text, u32 length) {
    char16_t wide[console_chunk];
    while (length > 0) {
        u32 take = length < console_chunk / 2 ? length : console_chunk / 2;
        while (take < length && take > 0 && (u8(text[take]) & 0xC0) == 0x80) --take;
        const u32 units = str::convert(wide, console_chunk, text, take);
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide, units, &written, nullptr)) return err_t(GetLastError());
        text += take;
        length -= take;
    }
    return err::success;
}

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    return interrupt_count.fetch_add(1) == 0 ? TRUE : FALSE;
}

}  // namespace

err_t console_write(CisoStream stream, const char* text, u32 length) {
    const HANDLE handle = handle_of(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return err::invalid_handle;
    if (is_console(handle)) return write_console(handle, text, length);
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, text, length, &written, nullptr)) return err_t(GetLastError());
        if (written == 0) return err::disk_full;
        text += written;
        length -= written;
    }
    return err::success;
}

bool console_is_terminal(CisoStream stream) { return is_console(handle_of(stream)); }

InterruptScope::InterruptScope() { SetConsoleCtrlHandler(on_control, TRUE); }
InterruptScope::~InterruptScope() { SetConsoleCtrlHandler(on_control, FALSE); }

bool interrupted() { return interrupt_count.load() != 0; }

err_t random_fill(u8* bytes, u32 length) {
    return SystemFunction036(bytes, length) ? err::success : err::general_failure;
}
