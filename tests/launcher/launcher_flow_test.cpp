#include "launcher/launcher_flow.h"

#include <gtest/gtest.h>

#include <string>

#include "base/process_facts.h"
#include "tests/launcher/fake_launcher_system.h"
#include "tests/launcher/stderr_capture.h"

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

    // The temporary directory is created only for the extraction: nothing to remove.
    EXPECT_TRUE(system.deleted.empty());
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
