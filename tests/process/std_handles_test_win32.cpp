#include <gtest/gtest.h>
#include <windows.h>

#include "base/win32/boundary.h"
#include "process/std_handles.h"

namespace {

// A program may replace its standard handles after it started: the getters report the handles
// of the moment.
TEST(StdHandles, AreTheHandlesOfTheMomentOfTheCall) {
    struct {
        DWORD which;
        kv_handle_t (*get)();
    } const cases[] = {
        {STD_INPUT_HANDLE, std_input_handle},
        {STD_OUTPUT_HANDLE, std_output_handle},
        {STD_ERROR_HANDLE, std_error_handle},
    };
    HANDLE stand_in = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(stand_in, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        HANDLE before = GetStdHandle(c.which);
        EXPECT_EQ(c.get(), handle_of(before));
        ASSERT_TRUE(SetStdHandle(c.which, stand_in));
        EXPECT_EQ(c.get(), handle_of(stand_in));
        SetStdHandle(c.which, before);
    }
    CloseHandle(stand_in);
}

}  // namespace
