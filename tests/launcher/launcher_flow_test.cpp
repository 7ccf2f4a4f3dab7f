#include "launcher/launcher_flow.h"

#include <gtest/gtest.h>

#include <string>

#include "base/known_folder.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "tests/launcher/fake_launcher_system.h"
#include "tests/launcher/stderr_capture.h"
#include "tests/support/test_alloc.h"

namespace {

const char16_t* const no_args[] = {u"setup.exe", nullptr};

// The test program carries no options: no administrator check, no diagnostics.
TEST(LauncherFlow, UnopenableMediaShowsTheCorruptBoxAndExits99) {
    FakeSystem system;
    StderrCapture capture;
    EXPECT_EQ(launcher_main(system, 1, no_args), 99);
    EXPECT_EQ(system.admin_checks, 0u);
    EXPECT_EQ(capture.written(), "");
    ASSERT_EQ(system.opened.size(), 1u);
    EXPECT_EQ(system.opened[0], text_or_null(exe_path()));
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0],
              u"Media Corrupt or Incomplete|The file \"" + text_or_null(exe_path()) +
                  u"\" is incomplete, corrupt, or missing additional part files.\n");

    // The folder is named after the executable and the time, and removed on the way out.
    ASSERT_EQ(system.deleted.size(), 1u);
    TestAlloc allocator;
    const std::u16string prefix =
        text_or_null(path_join(allocator, known_folder(known_folder_temp), exe_base_name())) + u"-";
    const std::u16string& dir = system.deleted[0];
    ASSERT_EQ(dir.compare(0, prefix.size(), prefix), 0) << std::string(dir.begin(), dir.end());
    // The current time in 100-ns units since 1601: 18 decimal digits until the year 4769.
    const std::u16string stamp = dir.substr(prefix.size());
    EXPECT_EQ(stamp.size(), 18u);
    EXPECT_EQ(stamp.find_first_not_of(u"0123456789"), std::u16string::npos);
}

TEST(LauncherFlow, APoolFailureLeavesTheTemporaryDirectoryAlone) {
    // No pool can hold an argument array for this many arguments: the run stops at once.
    FakeSystem system;
    EXPECT_EQ(launcher_main(system, 0x7FFFFFFF, no_args), 99);
    EXPECT_TRUE(system.opened.empty());
    EXPECT_TRUE(system.boxes.empty());
    EXPECT_TRUE(system.deleted.empty());
}

}  // namespace
