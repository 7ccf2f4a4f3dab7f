// The closer's drainers, held where they read a file back: every queued path is a named pipe,
// whose open for reading blocks until a writer comes. A writer open that does not block
// succeeds only while a reader is there, which tells the test how many drainers are inside a
// file at the moment; closing the writer lets that drainer go on to the next item.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract/closer.h"
#include "tests/base/kvsync_test_support.h"
#include "tests/base/test_folder.h"

namespace {

constexpr int pipe_count = 12;
constexpr int pooled_drainers = Extract::closer_max_workers - 1;

struct HeldPipes {
    std::vector<std::string> paths;
    std::vector<int> writers = std::vector<int>(pipe_count, -1);
    std::vector<bool> released = std::vector<bool>(pipe_count, false);

    // Opens a writer on every pipe that has a reader now; the number of readers held.
    int hold_readers() {
        int held = 0;
        for (int i = 0; i < pipe_count; ++i) {
            if (!released[i] && writers[i] < 0)
                writers[i] = open(paths[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writers[i] >= 0) ++held;
        }
        return held;
    }
    void release_all() {
        for (int i = 0; i < pipe_count; ++i) {
            if (writers[i] < 0) continue;
            close(writers[i]);
            writers[i] = -1;
            released[i] = true;
        }
    }
    bool all_released() const {
        for (bool r : released)
            if (!r) return false;
        return true;
    }
};

i32 workers_of(Extract::Closer& closer) {
    kvsync_lock(&closer.lock);
    const i32 workers = closer.workers;
    kvsync_unlock(&closer.lock);
    return workers;
}

TEST(Closer, FourPooledDrainersWorkBesideTheOwner) {
    TestFolder folder;
    HeldPipes pipes;
    for (int i = 0; i < pipe_count; ++i) {
        pipes.paths.push_back(folder.at("pipe" + std::to_string(i)).string());
        ASSERT_EQ(mkfifo(pipes.paths.back().c_str(), 0600), 0);
    }
    Extract::Closer closer;
    for (int i = 0; i < pipe_count; ++i)
        ASSERT_EQ(closer.Enqueue(folder.wide("pipe" + std::to_string(i)).c_str(), handle_invalid),
                  0u);

    // Four drainers come to a pipe each and stay there; the rest of the queue waits.
    int most = 0;
    EXPECT_TRUE(eventually([&] {
        const int held = pipes.hold_readers();
        most = std::max(most, held);
        return held == pooled_drainers;
    }));
    EXPECT_EQ(workers_of(closer), Extract::closer_max_workers);
    // Let them go, round by round, until every pipe has been read back once.
    EXPECT_TRUE(eventually([&] {
        pipes.release_all();
        most = std::max(most, pipes.hold_readers());
        return pipes.all_released();
    }));
    EXPECT_EQ(most, pooled_drainers);
    // Should the drainers have failed, plain files stand in for the pipes left, so that the
    // owner does not block on them for ever.
    for (int i = 0; i < pipe_count; ++i) {
        if (pipes.released[i]) continue;
        unlink(pipes.paths[i].c_str());
        folder.make_file("pipe" + std::to_string(i));
    }

    closer.Finish();
    EXPECT_EQ(closer.workers, 0);
    EXPECT_EQ(closer.head, nullptr);
    EXPECT_EQ(closer.tail, nullptr);
    EXPECT_NE(closer.done.cancelled(), 0);
}

}  // namespace
