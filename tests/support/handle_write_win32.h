// Writing a whole text to a Windows handle, for the test programs that report through their
// standard handles.
#pragma once

#include <windows.h>

#include <string>

// Writes every byte of `bytes`; stops quietly at the first failed or empty write (a closed pipe
// has no reader left to tell).
inline void write_all(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    for (size_t at = 0; at < bytes.size(); at += written)
        if (!WriteFile(handle, bytes.data() + at, DWORD(bytes.size() - at), &written, nullptr) ||
            written == 0)
            return;
}
