#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/known_folder.h"
#include "base/win32/boundary.h"

namespace {

std::u16string windows_directory() {
    wchar_t buffer[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    return std::u16string(utf16(buffer), n);
}

TEST(KnownFolderWin32, FromTheSystem) {
    const std::u16string windows = windows_directory();
    EXPECT_EQ(std::u16string(known_folder(1)), windows);
    EXPECT_EQ(std::u16string(known_folder(5)), windows.substr(0, 3));
    wchar_t temp[300];
    const DWORD n = GetEnvironmentVariableW(L"TEMP", temp, 300);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::u16string(known_folder(known_folder_temp)), std::u16string(utf16(temp), n));
    EXPECT_EQ(std::u16string(known_folder(2)), windows + u"\\system32");
}

}  // namespace
