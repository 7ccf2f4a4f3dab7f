#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/dir_list.h"
#include "base/win32/boundary.h"
#include "tests/base/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Makes the empty directory `link` a mount point (junction) to `target`; the system's error
// when it cannot.
DWORD make_junction(const std::u16string& link, const std::u16string& target) {
    const std::u16string substitute = u"\\??\\" + target;
    const DWORD substitute_bytes = DWORD(substitute.size() * 2);
    const DWORD print_bytes = DWORD(target.size() * 2);
    BYTE buffer[4096] = {};
    // Eight bytes of offsets and lengths, then both names, each with a two-byte terminator. For a
    // target of 10 characters that is 8 + 28 + 2 + 20 + 2 = 60, and the control call passes 68 to
    // include the tag, the length and the reserved word.
    const DWORD data_bytes = 8 + substitute_bytes + 2 + print_bytes + 2;
    const DWORD tag = 0xA0000003;
    std::memcpy(buffer, &tag, 4);
    // Name offsets count from byte 16, where the names begin. The zeroed buffer supplies both
    // terminators.
    const WORD header[6] = {
        WORD(data_bytes), 0, 0, WORD(substitute_bytes), WORD(substitute_bytes + 2),
        WORD(print_bytes)};
    std::memcpy(buffer + 4, header, sizeof header);
    std::memcpy(buffer + 16, substitute.c_str(), substitute_bytes);
    std::memcpy(buffer + 16 + substitute_bytes + 2, target.c_str(), print_bytes);
    // Opening a directory needs backup semantics; the other flag opens the link itself.
    HANDLE handle = CreateFileW(wide(link), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer, 8 + data_bytes,
                                    nullptr, 0, &returned, nullptr);
    // Read before CloseHandle, which may change the last error.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(handle);
    return error;
}

TEST(DeleteTreeWin32, JunctionGoesItsTargetStays) {
    TestFolder folder;
    folder.make_directories("outside");
    folder.make_file("outside/kept");
    folder.make_directories("tree/junction");
    const DWORD error = make_junction(folder.wide("tree/junction"), folder.wide("outside"));
    if (error != 0)
        GTEST_SKIP() << "the system cannot make a junction here (error " << error << ")";
    EXPECT_EQ(delete_tree(folder.wide("tree").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("tree")));
    EXPECT_TRUE(fs::exists(folder.at("outside/kept")));
}

TEST(DeleteTreeWin32, FileInUseEndsIt) {
    TestFolder folder;
    folder.make_directories("tree/d");
    folder.make_file("tree/d/held");
    folder.make_file("tree/other");
    // FILE_SHARE_DELETE is left out, so the system refuses to delete the file while this handle is
    // open.
    HANDLE held =
        CreateFileW(wide(folder.wide("tree/d/held")), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(delete_tree(folder.wide("tree").c_str()), err::sharing_violation);
    EXPECT_TRUE(fs::exists(folder.at("tree/d/held")));
    CloseHandle(held);
    EXPECT_EQ(delete_tree(folder.wide("tree").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("tree")));
}

}  // namespace
