// The flow from an opened media to the installer's exit code, on the host: the media is a
// fixture image in memory, the child-process object a recording fake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/known_folder.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "launcher/launcher_flow.h"
#include "tests/launcher/fake_launcher_system.h"
#include "tests/launcher/fixture_media.h"

namespace {

using extract_fixture::file;

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LauncherRun, TheInstallerGetsItsPathAndTheArgumentsAndItsExitCodeIsTheLaunchers) {
    FakeSystem system;
    system.media_error = err::success;
    system.make_media = fixture_media;
    system.launcher.exit_code = 5;
    std::u16string seen_dir;
    std::string seen_bytes;
    system.launcher.on_start = [&](const char16_t* const* argv) {
        const std::filesystem::path program = host_path(argv[0]);
        seen_dir = program.parent_path().u16string();
        seen_bytes = file_bytes(program) + "|" + file_bytes(program.parent_path() / "readme.txt");
    };
    const char16_t* const args[] = {u"setup.exe", u"a", u"b c", nullptr};
    EXPECT_EQ(launcher_main(system, 3, args), 5);

    EXPECT_TRUE(system.boxes.empty());
    ASSERT_EQ(system.launcher.started.size(), 3u);
    EXPECT_EQ(system.launcher.started[1], u"a");
    EXPECT_EQ(system.launcher.started[2], u"b c");
    ASSERT_EQ(system.deleted.size(), 1u);
    EXPECT_EQ(system.launcher.started[0], system.deleted[0] + u"\\autorun.exe");
    // The folder is named after the executable and the time in the temporary folder.
    kv_mp_c pool;
    const std::u16string prefix =
        text_or_null(path_join(pool, full_path(pool, nullptr, known_folder(known_folder_temp)),
                               exe_base_name())) +
        u"-";
    const std::u16string& dir = system.deleted[0];
    ASSERT_EQ(dir.compare(0, prefix.size(), prefix), 0) << host_path(dir);
    // The current time in 100-ns units since 1601: 18 decimal digits until the year 4769.
    const std::u16string stamp = dir.substr(prefix.size());
    EXPECT_EQ(stamp.size(), 18u);
    EXPECT_EQ(stamp.find_first_not_of(u"0123456789"), std::u16string::npos);
    EXPECT_FALSE(system.launcher.wait_all);
    EXPECT_EQ(seen_bytes, "MZ installer|read me");
    EXPECT_EQ(system.launcher.handles.size(), 3u);
    EXPECT_EQ(system.launcher.waits, 1u);
    EXPECT_EQ(system.launcher.references, 0);  // released
    // The folder is gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(seen_dir)));
}

TEST(LauncherRun, AnInstallerThatCannotStartShowsTheStartFailureBox) {
    FakeSystem system;
    system.media_error = err::success;
    system.make_media = fixture_media;
    system.launcher.start_error = err::file_not_found;
    const char16_t* const args[] = {u"setup.exe", u"a", nullptr};
    EXPECT_EQ(launcher_main(system, 2, args), 99);
    ASSERT_EQ(system.boxes.size(), 1u);
    const std::u16string program = system.launcher.started[0];
    EXPECT_EQ(system.boxes[0],
              program + u"|ERROR: 2 Unable to execute command \"\"" + program + u"\" a\".");
    EXPECT_EQ(system.launcher.waits, 0u);
}

// Directory data failing its check when the extraction reads it (no verification first) is
// corrupt media: the corrupt-media box, not the one about permissions and free space.
TEST(LauncherRun, DamageFoundWhileExtractingShowsTheCorruptMediaBox) {
    FakeSystem system;
    system.media_error = err::success;
    system.make_media = [] {
        auto* reader = new MemoryReader(extract_fixture::joliet_image(
            {file(u"autorun.exe", "MZ installer"), file(u"readme.txt", "read me")}));
        IsoFs::Media* media = nullptr;
        EXPECT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &media), 0u);
        // Everything behind the descriptors, which the open has read.
        reader->fail_start = 18u * 2048;
        reader->fail_end = ~u64(0);
        reader->fail_error = err::bad_format;
        return static_cast<SeVolume*>(media);
    };
    const char16_t* const args[] = {u"setup.exe", nullptr};
    EXPECT_EQ(launcher_main(system, 1, args), 99);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].substr(0, 28), u"Media Corrupt or Incomplete|");
    EXPECT_TRUE(system.launcher.started.empty());
    ASSERT_EQ(system.deleted.size(), 1u);
}

}  // namespace
