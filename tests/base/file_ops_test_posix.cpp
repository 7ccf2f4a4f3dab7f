/*
 * Checks what the file operations do specifically on POSIX: handles that wrap file descriptors,
 * Windows-style paths turned into POSIX names, links, and the read-only attribute expressed
 * through permission bits. The descriptor test uses a pipe, so reading and writing are also
 * exercised on something that is not a disk file. The calendar checks at the end need no file at
 * all.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file_ops_posix.h"
#include "base/file_transfer.h"
#include "tests/base/test_folder.h"
#include "tests/support/test_alloc.h"

namespace {

namespace fs = std::filesystem;

TEST(FileOpsPosix, DescriptorsAsHandles) {
    // Descriptor 0 is a real descriptor and must not be mistaken for a missing handle.
    EXPECT_TRUE(handle_valid(handle_from_fd(0)));
    EXPECT_EQ(fd_from_handle(handle_from_fd(0)), 0);
    EXPECT_EQ(handle_from_fd(-1), handle_invalid);
    // Both empty handle values become -1, which system calls reject as a descriptor.
    EXPECT_EQ(fd_from_handle(handle_none), -1);
    EXPECT_EQ(fd_from_handle(handle_invalid), -1);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const kv_handle_t reader = handle_from_fd(ends[0]), writer = handle_from_fd(ends[1]);
    u32 done = 0;
    EXPECT_EQ(file_write(writer, "abc", 3, &done), err::success);
    // The write end must be closed before the last read: an empty pipe with an open writer would
    // block, while one without a writer reports the end of the data.
    handle_close(writer);
    char buffer[8];
    EXPECT_EQ(file_read(reader, buffer, 8, &done), err::success);
    EXPECT_EQ(std::string(buffer, done), "abc");
    EXPECT_EQ(file_read(reader, buffer, 8, &done), err::success);  // the writer is gone
    EXPECT_EQ(done, 0u);
    handle_close(reader);
}

TEST(FileOpsPosix, PathNames) {
    struct {
        const char16_t* path;
        err_t error;
        const char* name;
    } const cases[] = {
        {u"\\tmp\\x", err::success, "/tmp/x"},
        {u"/tmp//a/../x/", err::success, "/tmp/x/"},
        {u"\\tmp\\\u00e9", err::success, "/tmp/\xc3\xa9"},
        {u"C:\\x", err::invalid_name, nullptr},
        {u"\\\\srv\\share\\x", err::invalid_name, nullptr},
        {u"\\\\?\\C:\\x", err::invalid_name, nullptr},
        {u"", err::invalid_name, nullptr},
    };
    for (const auto& c : cases) {
        TestAlloc allocator;
        char* name = nullptr;
        EXPECT_EQ(posix_path(allocator, c.path, &name), c.error);
        if (c.name != nullptr) {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::string(name), c.name);
        } else {
            // A refused path leaves the output null.
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(FileOpsPosix, DeletePathTakesTheLinkNotItsTarget) {
    TestFolder folder;
    folder.make_directories("target");
    folder.make_file("target/kept");
    fs::create_directory_symlink(folder.at("target"), folder.at("link"));
    EXPECT_EQ(delete_path(folder.wide("link").c_str()), err::success);
    // is_symlink looks at the name itself, so it would notice a link left behind.
    EXPECT_FALSE(fs::is_symlink(folder.at("link")));
    EXPECT_TRUE(fs::exists(folder.at("target/kept")));
}

TEST(FileOpsPosix, ReadOnlyAttribute) {
    TestFolder folder;
    kv_handle_t handle = handle_none;
    ASSERT_EQ(file_open(&handle, folder.wide("f").c_str(), open_flag::write | open_flag::create),
              err::success);
    const u64 keep = ~u64(0);
    file_basic_info_t basic{keep, keep, keep, keep, file_attribute::readonly, 0};
    EXPECT_EQ(file_set_info(handle, file_info_class::basic, &basic, sizeof basic), err::success);
    // The read-only attribute takes away the owner's write permission.
    EXPECT_EQ(fs::status(folder.at("f")).permissions() & fs::perms::owner_write, fs::perms::none);
    file_attribute_tag_info_t tag{};
    EXPECT_EQ(file_query_info(handle, file_info_class::attribute_tag, &tag, sizeof tag),
              err::success);
    EXPECT_EQ(tag.attributes, file_attribute::readonly);
    basic.attributes = file_attribute::normal;
    // Works through the handle opened earlier, although the file's mode forbids writing by now:
    // POSIX checks permissions at open.
    EXPECT_EQ(file_set_info(handle, file_info_class::basic, &basic, sizeof basic), err::success);
    EXPECT_NE(fs::status(folder.at("f")).permissions() & fs::perms::owner_write, fs::perms::none);
    // Eight bytes are too few for the basic record, which is an error of its own, apart from the
    // unknown class in the next call.
    EXPECT_EQ(file_query_info(handle, file_info_class::basic, &basic, 8), err::bad_length);
    EXPECT_EQ(file_query_info(handle, 999, &basic, sizeof basic), err::invalid_parameter);
    fs_device_info_t device{};
    EXPECT_EQ(volume_query_info(handle, volume_info_class::device, &device, sizeof device),
              err::success);
    EXPECT_EQ(device.device_type, device_type::disk);
    handle_close(handle);
}

// Windows refuses these too; Wine's conversion accepts them.
TEST(FileOpsPosix, FiletimeFromFieldsChecksTheCalendar) {
    // 1999 is not divisible by 4, and 1900 is divisible by 100 but not by 400, so neither has a 29
    // February; the shared table accepts that day for 2000.
    EXPECT_EQ(filetime_from_fields(1999, 2, 29, 0, 0, 0, 0), 0u);
    EXPECT_EQ(filetime_from_fields(1900, 2, 29, 0, 0, 0, 0), 0u);
    // One year past 30827, the last year the shared table accepts.
    EXPECT_EQ(filetime_from_fields(30828, 1, 1, 0, 0, 0, 0), 0u);
}

}  // namespace
