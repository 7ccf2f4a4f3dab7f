// The files the extractor writes are shared for reading and deleting only, and read back with
// full sharing; an open that shares nothing therefore fails while either handle is open.
#include <windows.h>

#include <filesystem>

#include "tests/extract/open_files.h"

bool file_is_open_here(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}
