/*
 * Runs io_read and io_write on files, the null device and pipes, checking the byte count beside
 * the error code, since a transfer can fail after moving some bytes. Pipe owns both ends and keeps
 * a kind byte for each, starting at 0 and passed by address to the calls on that end. The
 * PipeTransfer tests run once with synchronous and once with asynchronous pipes. Where one end has
 * to wait, a second thread works the other end or cancels the pin, and is joined before the pipe
 * goes away.
 */
#include "base/io_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/kvsync_wait.h"
#include "tests/base/kvsync_test_support.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_pipe.h"

namespace {

constexpr u32 forever = kvsync_no_timeout;

// Both ends of a pipe, closed at the end of the test.
struct Pipe {
    // GoogleTest's ASSERT_ macros cannot be used in a constructor, so a failed creation is
    // reported and the test carries on.
    explicit Pipe(bool asynchronous) : ends(make_test_pipe(asynchronous)) {
        EXPECT_TRUE(handle_valid(ends.read_end) && handle_valid(ends.write_end));
    }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    void close_reader() {
        handle_close(ends.read_end);
        // A test may close an end early and the destructor closes it again; the second call then
        // gets handle_invalid, not an old value that may by now name something else.
        ends.read_end = handle_invalid;
    }
    void close_writer() {
        handle_close(ends.write_end);
        ends.write_end = handle_invalid;
    }
    // Waits without a limit, so a test with no reader running should put only short text that the
    // pipe can hold.
    void put(const std::string& text) {
        u32 done = 0;
        EXPECT_EQ(io_write(ends.write_end, &writer_kind, nullptr, forever, text.data(),
                           u32(text.size()), &done),
                  err::success);
    }
    kv_handle_t reader() const { return ends.read_end; }
    kv_handle_t writer() const { return ends.write_end; }

    TestPipe ends;
    u8 reader_kind = 0;
    u8 writer_kind = 0;
};

// The parameter is the asynchronous flag handed to Pipe.
class PipeTransfer : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(SyncAndAsync, PipeTransfer, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Async" : "Sync"; });

TEST(IoTransfer, KindsOfHandles) {
    TestFolder folder;
    folder.make_file("f", "hello");
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, folder.wide("f").c_str(), open_flag::read), err::success);
    Pipe sync(false), async(true);
    const kv_handle_t null_device = open_null_device();
    // The null device is reported as a pipe, and the native_sync or native_async bit tells how the
    // handle was opened.
    struct {
        const char* what;
        kv_handle_t handle;
        u8 kind;
    } const cases[] = {
        {"disk file", file, io_kind::disk | io_kind::native_sync},
        {"pipe reader", sync.reader(), io_kind::pipe | io_kind::native_sync},
        {"pipe writer", sync.writer(), io_kind::pipe | io_kind::native_sync},
        {"asynchronous pipe", async.reader(), io_kind::pipe | io_kind::native_async},
        {"null device", null_device, io_kind::pipe | io_kind::native_sync},
    };
    for (const auto& c : cases) {
        u8 kind = 0;
        EXPECT_EQ(io_kind_determine(c.handle, &kind), err::success) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
    handle_close(null_device);
    handle_close(file);
}

TEST(IoTransfer, NoHandle) {
    char buffer[4];
    for (kv_handle_t handle : {handle_none, handle_invalid}) {
        u8 kind = 0;
        // The 7 shows that a failed call sets the count to 0 instead of leaving it alone.
        u32 done = 7;
        EXPECT_EQ(io_kind_determine(handle, &kind), err::invalid_handle);
        EXPECT_EQ(io_read(handle, &kind, nullptr, forever, buffer, 1, 4, &done),
                  err::invalid_handle);
        EXPECT_EQ(done, 0u);
        done = 7;
        EXPECT_EQ(io_write(handle, &kind, nullptr, forever, "abc", 3, &done), err::invalid_handle);
        EXPECT_EQ(done, 0u);
        // A failed call must not leave a kind behind.
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(console_echo_off(handle, &kind), err::invalid_handle);
        EXPECT_EQ(console_echo_on(handle, nullptr), err::invalid_handle);
        // A kind the caller already knows does not make a missing handle usable.
        kind = io_kind::console | io_kind::by_console;
        EXPECT_EQ(console_echo_off(handle, &kind), err::invalid_handle);
        EXPECT_EQ(io_read(handle, &kind, nullptr, forever, buffer, 1, 4, &done),
                  err::invalid_handle);
    }
}

TEST(IoTransfer, EchoNeedsAConsole) {
    Pipe pipe(false);
    u8 kind = 0;
    EXPECT_EQ(console_echo_off(pipe.reader(), &kind), err::invalid_parameter);
    // The kind is filled in even though the call itself is refused.
    EXPECT_EQ(kind, io_kind::pipe | io_kind::native_sync);
    EXPECT_EQ(console_echo_on(pipe.reader(), &kind), err::invalid_parameter);
    EXPECT_EQ(console_echo_off(pipe.reader(), nullptr), err::invalid_parameter);
}

TEST(IoTransfer, EndOfAFile) {
    TestFolder folder;
    folder.make_file("f", "hello");
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, folder.wide("f").c_str(), open_flag::read), err::success);
    u8 kind = 0;
    char buffer[10];
    u32 done = 0;
    // Below the minimum the end of the file is an error...
    EXPECT_EQ(io_read(file, &kind, nullptr, forever, buffer, 10, 10, &done), err::end_of_data);
    EXPECT_EQ(std::string(buffer, done), "hello");
    // ...without one, one read is enough, and nothing more is the end of the data.
    ASSERT_EQ(file_seek(file, 0), err::success);
    EXPECT_EQ(io_read(file, &kind, nullptr, forever, buffer, 0, 10, &done), err::success);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(io_read(file, &kind, nullptr, forever, buffer, 0, 10, &done), err::success);
    EXPECT_EQ(done, 0u);
    handle_close(file);

    const kv_handle_t null_device = open_null_device();
    // The byte still holds the disk kind of the file, which would be wrong for this handle.
    kind = 0;
    EXPECT_EQ(io_read(null_device, &kind, nullptr, forever, buffer, 1, 10, &done),
              err::end_of_data);
    handle_close(null_device);
}

TEST(IoTransfer, CancelledPinStartsNothing) {
    kvsync_pin_c pin;
    pin.cancel();
    char buffer[8];
    u32 done = 7;

    TestFolder folder;
    folder.make_file("f", "hello");
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, folder.wide("f").c_str(), open_flag::read), err::success);
    u8 kind = 0;
    // The file has data ready, yet a pin cancelled beforehand stops the read before it begins.
    EXPECT_EQ(io_read(file, &kind, &pin, forever, buffer, 1, 8, &done), err::operation_aborted);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(io_read(file, &kind, nullptr, forever, buffer, 1, 8, &done), err::success);
    EXPECT_EQ(std::string(buffer, done), "hello");  // nothing was read before
    handle_close(file);
}

TEST_P(PipeTransfer, CancelledPinStartsNothing) {
    Pipe pipe(GetParam());
    pipe.put("abc");
    char buffer[8];
    u32 done = 7;
    // This shared pin acts as one that is already cancelled, so both directions are refused
    // although the read has data waiting.
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, shared_pin(shared_pin_always), forever,
                      buffer, 1, 8, &done),
              err::operation_aborted);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(io_write(pipe.writer(), &pipe.writer_kind, shared_pin(shared_pin_always), forever,
                       "de", 2, &done),
              err::operation_aborted);
    EXPECT_EQ(done, 0u);
    // Still the three bytes of "abc": the read took none and the write added none.
    EXPECT_EQ(pipe_bytes_waiting(pipe.reader()), 3u);
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, nullptr, forever, buffer, 3, 8, &done),
              err::success);
    EXPECT_EQ(std::string(buffer, done), "abc");
}

TEST_P(PipeTransfer, ReadEndedByThePinFromAnotherThread) {
    Pipe pipe(GetParam());
    kvsync_pin_c pin;
    // Atomic because this thread sets it while the canceller polls it.
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        sleep_ms(20);  // most likely while the read waits; before it, it must not start
        pin.cancel();
        // A read that the pin did not end gets a byte instead, which fails the test.
        if (!eventually([&] { return returned.load(); })) pipe.put("!");
    });
    char buffer[8];
    u32 done = 7;
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, &pin, forever, buffer, 1, 8, &done),
              err::operation_aborted);
    // Set before the join; otherwise the canceller would poll until it gives up and then write its
    // extra byte.
    returned = true;
    canceller.join();
    EXPECT_EQ(done, 0u);
}

TEST_P(PipeTransfer, DeadlineEndsARead) {
    Pipe pipe(GetParam());
    kvsync_pin_c pin;  // never cancelled
    char buffer[8];
    u32 done = 7;
    // A deadline of 0 on an empty pipe ends the read, first without a pin and then with one that
    // stays uncancelled.
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, nullptr, 0, buffer, 1, 8, &done),
              err::timeout);
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, &pin, 0, buffer, 1, 8, &done),
              err::timeout);
    EXPECT_EQ(done, 0u);
    // What is there is read at once, even with no time left.
    pipe.put("ab");
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, &pin, 0, buffer, 2, 8, &done),
              err::success);
    EXPECT_EQ(std::string(buffer, done), "ab");
}

TEST_P(PipeTransfer, ReadGoesOnUntilTheMinimum) {
    Pipe pipe(GetParam());
    pipe.put("a");
    // The rest comes only once the first byte has been read, so that it takes two calls.
    std::thread writer([&] {
        eventually([&] { return pipe_bytes_waiting(pipe.reader()) == 0; });
        // Gives the reader time to start waiting for its second part.
        sleep_ms(5);
        pipe.put("bc");
    });
    kvsync_pin_c pin;
    char buffer[8];
    u32 done = 0;
    // The minimum of 3 keeps the call going after "a" alone; it returns once "bc" has arrived.
    EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, &pin, forever, buffer, 3, 8, &done),
              err::success);
    writer.join();
    EXPECT_EQ(std::string(buffer, done), "abc");
}

TEST_P(PipeTransfer, WriteMovesTheWholeLength) {
    Pipe pipe(GetParam());
    std::vector<u8> data(300000);
    // i * 7 alone repeats every 256 bytes; the slower i / 251 changes the pattern, so that a lost,
    // doubled or swapped block shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i * 7 + i / 251);
    std::vector<u8> got(data.size());
    u32 received = 0;
    err_t read_result = 0;
    // The reader has its own thread because a write larger than the pipe can hold finishes only
    // while someone reads. It fills read_result and received, which are looked at after the join
    // and so need no lock.
    std::thread reader([&] {
        read_result = io_read(pipe.reader(), &pipe.reader_kind, nullptr, forever, got.data(),
                              u32(got.size()), u32(got.size()), &received);
    });
    kvsync_pin_c pin;
    u32 done = 0;
    EXPECT_EQ(io_write(pipe.writer(), &pipe.writer_kind, &pin, forever, data.data(),
                       u32(data.size()), &done),
              err::success);
    EXPECT_EQ(done, data.size());
    reader.join();
    EXPECT_EQ(read_result, err::success);
    EXPECT_EQ(received, data.size());
    // Compared as one condition, so that a failure does not print both vectors.
    EXPECT_TRUE(got == data);
}

TEST_P(PipeTransfer, PeerGone) {
    {
        Pipe pipe(GetParam());
        pipe.put("xy");
        pipe.close_writer();
        char buffer[4];
        u32 done = 0;
        // Asks for at least 4 bytes but just 2 were sent before the close: the error comes with
        // those 2 delivered.
        EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, nullptr, forever, buffer, 4, 4, &done),
                  err::broken_pipe);
        EXPECT_EQ(std::string(buffer, done), "xy");
        // Without a minimum the peer's end is only the end of the data.
        EXPECT_EQ(io_read(pipe.reader(), &pipe.reader_kind, nullptr, forever, buffer, 0, 4, &done),
                  err::success);
        EXPECT_EQ(done, 0u);
    }
    // A fresh pipe is needed, since the writer of the first one is closed.
    Pipe pipe(GetParam());
    pipe.close_reader();
    u32 done = 7;
    // With the reader gone nothing can be delivered, so the count goes from 7 to 0 along with the
    // error.
    EXPECT_EQ(io_write(pipe.writer(), &pipe.writer_kind, nullptr, forever, "abc", 3, &done),
              err::broken_pipe);
    EXPECT_EQ(done, 0u);
}

}  // namespace
