/*
 * Checks two properties of delete_tree that need POSIX links and Linux inotify. Symbolic links
 * inside a tree are removed as links, and what they point to survives. An empty directory is
 * removed without being opened, which opened_during_delete finds out by watching the directory
 * while delete_tree runs.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/dir_list.h"
#include "tests/base/test_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(DeleteTreePosix, LinksGoTheirTargetsStay) {
    TestFolder folder;
    folder.make_directories("outside/sub");
    folder.make_file("outside/sub/kept");
    folder.make_file("outside-file");
    folder.make_directories("tree/d");
    fs::create_directory_symlink(folder.at("outside"), folder.at("tree/d/dir-link"));
    fs::create_symlink(folder.at("outside-file"), folder.at("tree/file-link"));
    fs::create_symlink(folder.at("nowhere"), folder.at("tree/dangling"));
    EXPECT_EQ(delete_tree(folder.wide("tree").c_str()), err::success);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.at("tree"))));
    EXPECT_TRUE(fs::exists(folder.at("outside/sub/kept")));
    EXPECT_TRUE(fs::exists(folder.at("outside-file")));
}

// Whether `path` was opened (listed) while delete_tree removed it.
bool opened_during_delete(const fs::path& path) {
    // Without IN_NONBLOCK the read loop below would wait forever once the queue is empty; with it,
    // read returns -1 and the loop ends.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // The watch must exist before the deletion starts. Queued events can still be read after the
    // directory is gone.
    EXPECT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    EXPECT_EQ(delete_tree(path.u16string().c_str()), err::success);
    alignas(inotify_event) char events[4096];
    bool opened = false;
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opened = opened || (event->mask & IN_OPEN);
            // Records vary in size: a fixed header, then len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return opened;
}

TEST(DeleteTreePosix, NeverListsAnEmptyDirectory) {
    TestFolder folder;
    folder.make_directories("empty");
    EXPECT_FALSE(opened_during_delete(folder.at("empty")));
    folder.make_directories("full/sub");  // the watch does see a listing
    EXPECT_TRUE(opened_during_delete(folder.at("full")));
}

}  // namespace
