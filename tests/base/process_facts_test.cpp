/*
 * Checks what a process reports about itself: executable path, current directory, computer name
 * and environment, compared with the standard library's answers where it has them. The first test
 * puts a lambda in place of the system to watch how system_text_alloc enlarges its buffer. The
 * others read the real process, so the test binary has to be called base_tests.
 */
#include "base/process_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/path.h"
#include "base/process_facts_platform.h"
#include "base/str.h"
#include "tests/support/test_alloc.h"

namespace {

std::u16string text(const char16_t* t) { return t != nullptr ? std::u16string(t) : u"(null)"; }

// The system's answers are asked for with growing buffers, up to the system's path limit: a
// launcher stored 300 or more units deep still knows its own path.
TEST(ProcessFacts, AnswersGrowToThePathLimit) {
    // The counts fit a buffer that starts at 300 units and doubles: 1000 units fail at 300 and 600
    // and fit at 1200. The eighth buffer holds 32768 units, enough for 32767 and the terminating
    // null, and an answer that fails there is given up.
    const struct {
        u32 units;  // of the answer
        bool found;
        u32 calls;
    } cases[] = {{0, false, 1},   {5, true, 1},     {299, true, 1},   {300, true, 2},
                 {1000, true, 3}, {32767, true, 8}, {32768, false, 8}};
    for (const auto& c : cases) {
        u32 calls = 0;
        TestAlloc allocator;
        const char16_t* answer =
            system_text_alloc(allocator, [&](char16_t* buffer, u32 capacity) -> u32 {
                ++calls;
                // Replies as the system does: 0 for no answer, the whole capacity for a buffer
                // that is too small, otherwise the length without the null. An answer therefore
                // needs a capacity above its length; 299 units fit in 300, but 300 do not.
                if (c.units >= capacity) return c.units == 0 ? 0 : capacity;
                for (u32 i = 0; i < c.units; ++i) buffer[i] = u'a';
                buffer[c.units] = 0;
                return c.units;
            });
        EXPECT_EQ(answer != nullptr, c.found) << c.units;
        if (answer != nullptr) {
            EXPECT_EQ(str::len(answer), c.units);
        }
        EXPECT_EQ(calls, c.calls) << c.units;
    }
}

TEST(ProcessFacts, Executable) {
    const char16_t* path = exe_path();
    ASSERT_NE(path, nullptr);
    bool rooted = false;
    u32 name = 0;
    ASSERT_EQ(path_split(path, nullptr, &rooted, &name, nullptr), err::success);
    EXPECT_TRUE(rooted);
    EXPECT_EQ(text(exe_base_name()), u"base_tests");
    // The directory, one separator, the name.
    const std::u16string directory = exe_directory();
    EXPECT_EQ(std::u16string(path).substr(0, directory.size()), directory);
    EXPECT_TRUE(is_path_separator(path[directory.size()]));
    EXPECT_EQ(directory.size() + 1, name);
    EXPECT_EQ(exe_base_name(), exe_base_name());  // kept, not computed again
}

TEST(ProcessFacts, CurrentDirectoryAndComputerName) {
    EXPECT_EQ(text(current_directory()), std::filesystem::current_path().u16string());
    EXPECT_FALSE(str::is_empty(computer_name()));
    EXPECT_NE(text(computer_name()), u".");
}

TEST(ProcessFacts, EnvironmentInBothForms) {
    const char16_t* const* wide = process_environment();
    const char* const* utf8 = process_environment_utf8();
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(utf8, nullptr);
    u32 i = 0;
    for (; wide[i] != nullptr; ++i) {
        // Both lists keep the same order, so entry i of one is converted and compared with entry i
        // of the other. This stops the loop if the UTF-8 list ends early, and the check after the
        // loop catches one that is longer.
        ASSERT_NE(utf8[i], nullptr);
        TestAlloc allocator;
        EXPECT_EQ(std::u16string(str::convert_dup(allocator, utf8[i])), wide[i]);
    }
    EXPECT_EQ(utf8[i], nullptr);
    // The test needs PATH to be set where it runs.
    const char* system_path = std::getenv("PATH");
    ASSERT_NE(system_path, nullptr);
    const char16_t* path = str::env_find(wide, u"PATH");
    ASSERT_NE(path, nullptr);
    TestAlloc allocator;
    EXPECT_EQ(std::u16string(path), str::convert_dup(allocator, system_path));
}

}  // namespace
