#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_ops.h"
#include "tests/base/test_folder.h"

namespace {

constexpr u32 write_new =
    open_flag::write_attributes | open_flag::write | open_flag::create | open_flag::truncate;

// A file written through a handle of the extraction's flag word keeps other writers out.
TEST(FileOpsWin32, WritersAreDenied) {
    TestFolder folder;
    const std::u16string path = folder.wide("f");
    kv_handle_t writer = handle_none, other = handle_none;
    ASSERT_EQ(file_open(&writer, path.c_str(), write_new), err::success);
    EXPECT_EQ(file_open(&other, path.c_str(), open_flag::write), err::sharing_violation);
    EXPECT_EQ(file_open(&other, path.c_str(), open_flag::read), err::success);
    handle_close(other);
    handle_close(writer);
    // Both earlier handles are closed by now, so nothing is left to conflict and success shows
    // only that share_write is accepted together with write.
    EXPECT_EQ(file_open(&other, path.c_str(), open_flag::write | open_flag::share_write),
              err::success);
    handle_close(other);
}

}  // namespace
