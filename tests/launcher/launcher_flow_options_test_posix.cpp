// The main flow with options, which only the host tests can install.
#include <gtest/gtest.h>

#include <string>

#include "base/process_facts.h"
#include "launcher/launcher_flow.h"
#include "tests/launcher/fake_launcher_system.h"
#include "tests/launcher/fixture_media.h"
#include "tests/launcher/stderr_capture.h"
#include "tests/launcher/test_resources.h"

namespace {

const char16_t* const no_args[] = {u"C:\\dl\\setup.exe", nullptr};

class LauncherFlowOptions : public testing::Test {
protected:
    // The flow sets the process-wide switch from the option; each case starts without it.
    void TearDown() override { use_stderr = false; }

    FakeSystem system;
    StderrCapture capture;
};

TEST_F(LauncherFlowOptions, AUserWithoutAdministratorRightsIsRefused) {
    TestResources resources{option_resource(u"REQUIRE_ADMINISTRATOR", u"1")};
    EXPECT_EQ(launcher_main(system, 1, no_args), 99);
    EXPECT_EQ(system.admin_checks, 1u);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0],
              u"C:\\dl\\setup.exe|This program must be run by an administrator.\n");
    EXPECT_TRUE(system.opened.empty());
    EXPECT_TRUE(system.deleted.empty());  // nothing was created
    EXPECT_EQ(capture.written(), "");
}

TEST_F(LauncherFlowOptions, AnAdministratorGoesOnToTheMedia) {
    TestResources resources{option_resource(u"REQUIRE_ADMINISTRATOR", u"yes")};
    system.admin = true;
    EXPECT_EQ(launcher_main(system, 1, no_args), 99);
    EXPECT_EQ(system.admin_checks, 1u);
    EXPECT_EQ(system.opened.size(), 1u);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].substr(0, 28), u"Media Corrupt or Incomplete|");
}

TEST_F(LauncherFlowOptions, UseStderrWritesTheMountingLineBeforeTheBox) {
    TestResources resources{option_resource(u"USE_STDERR", u"true"),
                            option_resource(u"RUN_EXE", u"zdqinst.exe"),
                            option_resource(u"VERIFY_MEDIA", u"1")};
    system.media_error = 1305;
    EXPECT_EQ(launcher_main(system, 1, no_args), 99);
    EXPECT_EQ(system.admin_checks, 0u);
    // The loader's line comes before the option is read, so it is not shown.
    EXPECT_EQ(capture.written(), "error 1305 mounting media, assuming corrupt/incomplete\r\n");
    EXPECT_EQ(system.boxes.size(), 1u);
}

// WAIT_ALL has the installer started so that the launcher waits for everything it starts.
TEST_F(LauncherFlowOptions, WaitAllWaitsForEveryProcessOfTheInstaller) {
    system.media_error = err::success;
    system.make_media = fixture_media;
    system.launcher.exit_code = 7;
    {
        TestResources resources{option_resource(u"WAIT_ALL", u"on")};
        EXPECT_EQ(launcher_main(system, 1, no_args), 7);
    }
    EXPECT_TRUE(system.launcher.wait_all);
    EXPECT_EQ(system.launcher.waits, 1u);
    system.launcher.wait_all = false;
    EXPECT_EQ(launcher_main(system, 1, no_args), 7);
    EXPECT_FALSE(system.launcher.wait_all);
}

}  // namespace
