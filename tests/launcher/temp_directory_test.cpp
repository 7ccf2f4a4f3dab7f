#include "launcher/temp_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "base/pool.h"
#include "tests/base/test_folder.h"
#include "tests/launcher/fake_launcher_system.h"
#include "tests/launcher/fixture_media.h"
#include "tests/launcher/stderr_capture.h"

namespace {

namespace fs = std::filesystem;

constexpr i64 time = 134000000000000000;

class TempDirectoryTest : public ::testing::Test {
protected:
    // Names the directory in `parent`, relative to the test folder.
    void name_in(const std::string& parent) {
        ASSERT_TRUE(temp_directory_name(pool, folder.wide(parent).c_str(), u"setup", time, &dir));
    }
    fs::path path() const { return host_path(dir.path); }

    TestFolder folder;
    kv_mp_c pool;
    TempDirectory dir{};
    FakeSystem system;
};

TEST_F(TempDirectoryTest, TheFirstFreeNameIsCreatedAndRemoved) {
    name_in("");
    EXPECT_EQ(path().filename().string(), "setup-134000000000000000");
    EXPECT_FALSE(fs::exists(path()));  // naming creates nothing

    // Another launcher of the same tick made the first name: its folder is neither used nor
    // removed.
    folder.make_directories("setup-134000000000000000");
    folder.make_file("setup-134000000000000000/theirs.txt");
    ASSERT_EQ(temp_directory_create(pool, &dir), err::success);
    EXPECT_EQ(path(), folder.at("setup-134000000000000001"));
    EXPECT_TRUE(fs::is_directory(path()));
    fs::create_directory(path() / "sub");
    temp_directory_remove(system, &dir, 0);
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_TRUE(fs::exists(folder.at("setup-134000000000000000/theirs.txt")));
    ASSERT_EQ(system.deleted.size(), 1u);
}

TEST_F(TempDirectoryTest, TheNamesTriedAreBounded) {
    name_in("");
    for (u32 i = 0; i < temp_name_attempts; ++i)
        folder.make_directories("setup-" + std::to_string(time + i));
    EXPECT_EQ(temp_directory_create(pool, &dir), err::already_exists);
    folder.make_file("setup-" + std::to_string(time + temp_name_attempts));
    temp_directory_remove(system, &dir, 0);
    EXPECT_TRUE(system.deleted.empty());  // none of them is the run's
    EXPECT_TRUE(fs::exists(folder.at("setup-" + std::to_string(time))));
}

// TEMP names a folder that does not exist yet: its missing levels are made, and removed at the
// end as far as they are empty; levels that existed stay.
TEST_F(TempDirectoryTest, MissingLevelsOfTheTemporaryFolderAreRemovedAgain) {
    folder.make_directories("there");
    name_in("there/a/b/c/");
    ASSERT_EQ(temp_directory_create(pool, &dir), err::success);
    EXPECT_EQ(path().parent_path(), folder.at("there/a/b/c"));
    EXPECT_EQ(dir.created_count, 3u);
    temp_directory_remove(system, &dir, 0);
    EXPECT_FALSE(fs::exists(folder.at("there/a")));
    EXPECT_TRUE(fs::is_directory(folder.at("there")));

    // Something else put a file into a level meanwhile: that level and those above it stay.
    TempDirectory again{};
    ASSERT_TRUE(
        temp_directory_name(pool, folder.wide("there/a/b").c_str(), u"setup", time, &again));
    ASSERT_EQ(temp_directory_create(pool, &again), err::success);
    folder.make_file("there/a/other.txt");
    temp_directory_remove(system, &again, 0);
    EXPECT_FALSE(fs::exists(folder.at("there/a/b")));
    EXPECT_TRUE(fs::exists(folder.at("there/a/other.txt")));
}

TEST_F(TempDirectoryTest, AFileInPlaceOfALevelFails) {
    folder.make_file("file");
    name_in("file/a");
    EXPECT_EQ(temp_directory_create(pool, &dir), err::file_exists);
    name_in("file");
    EXPECT_EQ(temp_directory_create(pool, &dir), err::file_exists);
    temp_directory_remove(system, &dir, 0);
    EXPECT_TRUE(fs::is_regular_file(folder.at("file")));
}

// A file still in use keeps the removal from succeeding: it is tried again, for a bounded time,
// and the diagnostic output says so.
TEST_F(TempDirectoryTest, ARemovalInUseIsTriedAgainAndReported) {
    StderrCapture capture;
    UseStderr on;
    name_in("");
    ASSERT_EQ(temp_directory_create(pool, &dir), err::success);
    const std::string shown(dir.path, dir.path + std::u16string(dir.path).size());
    system.delete_failures = 2;
    temp_directory_remove(system, &dir, temp_removal_retry_ms);
    EXPECT_EQ(system.deleted.size(), 3u);
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_EQ(capture.written(),
              "temporary directory \"" + shown + "\" is in use (error 32), retrying\r\n");

    TempDirectory held{};
    ASSERT_TRUE(temp_directory_name(pool, folder.wide().c_str(), u"held", time, &held));
    ASSERT_EQ(temp_directory_create(pool, &held), err::success);
    const std::string held_shown(held.path, held.path + std::u16string(held.path).size());
    system.delete_failures = 1000;
    system.deleted.clear();
    temp_directory_remove(system, &held, 300);
    EXPECT_GE(system.deleted.size(), 2u);
    EXPECT_LE(system.deleted.size(), 4u);
    EXPECT_TRUE(fs::is_directory(host_path(held.path)));
    EXPECT_EQ(capture.written(),
              "temporary directory \"" + shown + "\" is in use (error 32), retrying\r\n" +
                  "temporary directory \"" + held_shown + "\" is in use (error 32), retrying\r\n" +
                  "error 32 removing \"" + held_shown + "\"\r\n");
}

}  // namespace
