#include "base/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file_transfer.h"
#include "base/known_folder.h"
#include "tests/base/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The flag words the extraction uses: write a new or truncated file; read it back.
constexpr u32 write_new =
    open_flag::write_attributes | open_flag::write | open_flag::create | open_flag::truncate;
// Neither create nor truncate is set, so opening with these flags needs an existing file and keeps
// its content.
constexpr u32 read_existing = 0x001 | open_flag::read | open_flag::execute;

// Does a single read of up to 64 bytes from the current position, so consecutive calls continue
// where the last one stopped. The string is cut to the count the read reports, which makes it
// empty at the end of the file.
std::string read_all(kv_handle_t handle) {
    char buffer[64];
    u32 done = 0;
    EXPECT_EQ(file_read(handle, buffer, sizeof buffer, &done), err::success);
    return std::string(buffer, done);
}

TEST(FileOps, WriteAndReadBack) {
    TestFolder folder;
    const std::u16string path = folder.wide("f.txt");
    kv_handle_t handle = handle_none;
    ASSERT_EQ(file_open(&handle, path.c_str(), write_new), err::success);
    u32 done = 0;
    EXPECT_EQ(file_write(handle, "hello world", 11, &done), err::success);
    EXPECT_EQ(done, 11u);
    // done must fall back to 0 here rather than keep the 11 of the write before.
    EXPECT_EQ(file_write(handle, "", 0, &done), err::success);  // nothing to write is no error
    EXPECT_EQ(done, 0u);
    handle_close(handle);

    ASSERT_EQ(file_open(&handle, path.c_str(), read_existing), err::success);
    EXPECT_EQ(read_all(handle), "hello world");
    // The read before left the position at 11, the end of the file.
    EXPECT_EQ(read_all(handle), "");  // the end of the data is no error either
    // Offset 6 skips the six characters of "hello ", so the next read starts at the w.
    EXPECT_EQ(file_seek(handle, 6), err::success);
    EXPECT_EQ(read_all(handle), "world");

    kv_handle_t copy = handle_none;
    ASSERT_EQ(handle_duplicate(&copy, handle), err::success);
    // The original is closed first, to show that the duplicate stays usable without it.
    handle_close(handle);
    EXPECT_EQ(file_seek(copy, 0), err::success);
    EXPECT_EQ(read_all(copy), "hello world");
    handle_close(copy);

    // A second create truncates.
    ASSERT_EQ(file_open(nullptr, path.c_str(), write_new), err::success);
    // The open above was given no place for a handle, yet it still truncated the 11 bytes to none.
    EXPECT_EQ(fs::file_size(folder.at("f.txt")), 0u);
}

TEST(FileOps, OpenRefusals) {
    TestFolder folder;
    folder.make_file("file");
    struct {
        std::u16string path;
        u32 flags;
        err_t error;
    } const cases[] = {
        {u"", open_flag::read, err::invalid_name},
        {folder.wide("missing"), open_flag::read, err::file_not_found},
        {folder.wide("missing"), open_flag::truncate, err::file_not_found},
        {u"\\\\srv", open_flag::read, err::invalid_name},
        {known_folder_placeholder, write_new, err::invalid_name},
    };
    // The handle starts as handle_none and must come back as handle_invalid, so a refused open
    // does write its output.
    for (const auto& c : cases) {
        kv_handle_t handle = handle_none;
        EXPECT_EQ(file_open(&handle, c.path.c_str(), c.flags), c.error);
        EXPECT_EQ(handle, handle_invalid);
    }
    kv_handle_t handle = handle_none;
    // A null path is reported as out_of_memory, unlike the empty path in the table, which is
    // invalid_name.
    EXPECT_EQ(file_open(&handle, nullptr, open_flag::read), err::out_of_memory);
    // Truncate without create must not bring the file into being.
    EXPECT_FALSE(fs::exists(folder.at("missing")));
}

TEST(FileOps, PathStat) {
    TestFolder folder;
    folder.make_file("file");
    // Starts as true, so the false expected for a file has to come from the call.
    bool is_directory = true;
    EXPECT_EQ(path_stat(folder.wide("file").c_str(), &is_directory), err::success);
    EXPECT_FALSE(is_directory);
    EXPECT_EQ(path_stat(folder.wide().c_str(), &is_directory), err::success);
    EXPECT_TRUE(is_directory);
    // The output is optional when only the existence of the path matters.
    EXPECT_EQ(path_stat(folder.wide().c_str(), nullptr), err::success);
    EXPECT_EQ(path_stat(folder.wide("missing").c_str(), &is_directory), err::file_not_found);
    // The folder query had left true here, so a failed query resets the output to false.
    EXPECT_FALSE(is_directory);
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""})
        EXPECT_EQ(path_stat(path, nullptr), err::invalid_name);
}

TEST(FileOps, CreateDirectory) {
    TestFolder folder;
    const std::u16string path = folder.wide("d");
    EXPECT_EQ(create_directory(path.c_str()), err::success);
    EXPECT_TRUE(fs::is_directory(folder.at("d")));
    // A second call on the same path is an error here, while create_directory_tree accepts a
    // directory that already exists.
    EXPECT_EQ(create_directory(path.c_str()), err::already_exists);
}

TEST(FileOps, CreateDirectoryTree) {
    TestFolder folder;
    folder.make_directories("t");
    // Every level needs the one above it, so all three exist only when made outermost first.
    EXPECT_EQ(create_directory_tree(folder.wide("t/a/b/c").c_str()), err::success);
    EXPECT_TRUE(fs::is_directory(folder.at("t/a/b/c")));
    EXPECT_EQ(create_directory_tree(folder.wide("t/a/b/c").c_str()), err::success);
    // The trailing separator does not ask for a further, nameless level.
    EXPECT_EQ(create_directory_tree(folder.wide("t/x/y/").c_str()), err::success);
    EXPECT_TRUE(fs::is_directory(folder.at("t/x/y")));

    folder.make_file("t/f");
    // A file in the way gives two different errors: file_exists when it is the last name of the
    // path, path_not_found when directories would have to go below it.
    EXPECT_EQ(create_directory_tree(folder.wide("t/f").c_str()), err::file_exists);
    EXPECT_EQ(create_directory_tree(folder.wide("t/f/g/h").c_str()), err::path_not_found);
    EXPECT_FALSE(fs::exists(folder.at("t/f/g")));
    EXPECT_EQ(create_directory_tree(u"\\\\srv"), err::invalid_parameter);
    EXPECT_EQ(create_directory_tree(u"Q:\\"), err::success);  // nothing but a root
}

TEST(FileOps, DeletePath) {
    TestFolder folder;
    folder.make_file("read-only");
    fs::permissions(folder.at("read-only"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(delete_path(folder.wide("read-only").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("read-only")));

    folder.make_directories("full/sub");
    // delete_path takes a single object and does not descend, so the inner directory has to go
    // first.
    EXPECT_EQ(delete_path(folder.wide("full").c_str()), err::dir_not_empty);
    EXPECT_EQ(delete_path(folder.wide("full/sub").c_str()), err::success);
    EXPECT_EQ(delete_path(folder.wide("full").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("full")));
    EXPECT_EQ(delete_path(folder.wide("missing").c_str()), err::file_not_found);
    // Null and empty paths differ in the same way as for file_open.
    EXPECT_EQ(delete_path(nullptr), err::out_of_memory);
    EXPECT_EQ(delete_path(u""), err::invalid_name);
}

// The target is replaced in one step: it names the old file or the new one, never neither.
TEST(FileOps, RenameReplacesTarget) {
    TestFolder folder;
    folder.make_file("new", "new bytes");
    folder.make_file("old", "old bytes");
    // The target already exists with other content, so success means that it was replaced and not
    // that the name was free.
    EXPECT_EQ(file_rename(folder.wide("new").c_str(), folder.wide("old").c_str()), err::success);
    EXPECT_FALSE(fs::exists(folder.at("new")));
    kv_handle_t handle = handle_none;
    ASSERT_EQ(file_open(&handle, folder.wide("old").c_str(), read_existing), err::success);
    EXPECT_EQ(read_all(handle), "new bytes");
    handle_close(handle);

    EXPECT_EQ(file_rename(folder.wide("missing").c_str(), folder.wide("other").c_str()),
              err::file_not_found);
    // A rename that fails for lack of a source leaves nothing under the target name.
    EXPECT_FALSE(fs::exists(folder.at("other")));
    EXPECT_EQ(file_rename(nullptr, folder.wide("other").c_str()), err::out_of_memory);
    EXPECT_EQ(file_rename(u"", folder.wide("other").c_str()), err::invalid_name);
}

TEST(FileOps, Times) {
    TestFolder folder;
    kv_handle_t handle = handle_none;
    ASSERT_EQ(file_open(&handle, folder.wide("f").c_str(), write_new), err::success);
    // A count of 100-nanosecond steps since the start of 1601, the unit the setters and the basic
    // record share.
    const u64 time = filetime_from_fields(2001, 2, 3, 4, 5, 6, 0);
    EXPECT_EQ(set_write_time(handle, time), err::success);
    // Set after the write time, so the comparison below also shows that this call leaves the write
    // time alone.
    EXPECT_EQ(set_create_time(handle, time), err::success);
    file_basic_info_t basic{};
    ASSERT_EQ(file_query_info(handle, file_info_class::basic, &basic, sizeof basic), err::success);
    EXPECT_EQ(basic.last_write_time, time);
    handle_close(handle);
}

TEST(FileOps, NoHandle) {
    // Both values that stand for no file must be refused by every operation in the loop, with the
    // same error.
    for (kv_handle_t handle : {handle_none, handle_invalid}) {
        EXPECT_EQ(set_create_time(handle, 1), err::invalid_handle);
        EXPECT_EQ(set_write_time(handle, 1), err::invalid_handle);
        EXPECT_EQ(file_seek(handle, 0), err::invalid_handle);
        kv_handle_t copy = handle_none;
        EXPECT_EQ(handle_duplicate(&copy, handle), err::invalid_handle);
        EXPECT_EQ(copy, handle_invalid);
        u8 record[64];
        EXPECT_EQ(file_query_info(handle, file_info_class::basic, record, 64), err::invalid_handle);
        EXPECT_EQ(file_set_info(handle, file_info_class::basic, record, 64), err::invalid_handle);
        EXPECT_EQ(volume_query_info(handle, volume_info_class::device, record, 64),
                  err::invalid_handle);
        EXPECT_EQ(object_query_info(handle, 0, record, 64), err::invalid_handle);
        // Starts at 7 so that the zero below must have been written by the failing read.
        u32 done = 7;
        EXPECT_EQ(file_read(handle, record, 64, &done), err::invalid_handle);
        EXPECT_EQ(done, 0u);
        // The handle is checked even when there is nothing to write; on a valid handle a write of
        // zero bytes succeeds.
        EXPECT_EQ(file_write(handle, record, 0, &done), err::invalid_handle);
        // Closing either value must do no harm.
        handle_close(handle);
    }
}

TEST(FileOps, FiletimeFromFields) {
    // A time of 0 marks refused fields, and the start of 1601 would give the same 0, so the first
    // row lies one millisecond after it: 1 ms is 10,000 steps of 100 ns. For 1970 the 134,774 days
    // since 1601 make 11,644,473,600 seconds, times 10,000,000. The row with year 65536 + 2000
    // would pass for 2000 if the year were cut to 16 bits.
    struct {
        u32 year, month, day, hour, minute, second, milliseconds;
        u64 time;
    } const cases[] = {
        {1601, 1, 1, 0, 0, 0, 1, 10000},
        {1970, 1, 1, 0, 0, 0, 0, 116444736000000000},
        {2000, 2, 29, 23, 59, 59, 999, 125963423999990000},
        {30827, 12, 31, 23, 59, 59, 999, 0x7FFF35F4F06C58F0},
        {2000, 13, 1, 0, 0, 0, 0, 0},
        {2000, 0, 1, 0, 0, 0, 0, 0},
        {2000, 4, 31, 0, 0, 0, 0, 0},
        {2000, 1, 0, 0, 0, 0, 0, 0},
        {2000, 1, 1, 24, 0, 0, 0, 0},
        {2000, 1, 1, 0, 60, 0, 0, 0},
        {2000, 1, 1, 0, 0, 60, 0, 0},
        {2000, 1, 1, 0, 0, 0, 1000, 0},
        {1600, 12, 31, 0, 0, 0, 0, 0},
        {65536 + 2000, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filetime_from_fields(c.year, c.month, c.day, c.hour, c.minute, c.second,
                                       c.milliseconds),
                  c.time)
            << c.year << "-" << c.month << "-" << c.day;
}

}  // namespace

namespace {

// Opens one path with a series of dispositions and checks the error and the reported action each
// time. The steps depend on their order, since each one meets the file as the previous one left
// it.
TEST(FileOps, CreateActions) {
    TestFolder folder;
    const std::u16string path = folder.wide("f");
    // The first two steps need an existing file and fail without creating it. The first open_if
    // then creates it and the second finds it, so create fails after that and the remaining steps
    // overwrite or open it.
    struct {
        u32 disposition;
        err_t error;
        u32 action;
    } const steps[] = {
        {file_disposition::open, err::file_not_found, 0},
        {file_disposition::overwrite, err::file_not_found, 0},
        {file_disposition::open_if, err::success, create_action::created},
        {file_disposition::open_if, err::success, create_action::opened},
        {file_disposition::create, err::already_exists, 0},
        {file_disposition::overwrite_if, err::success, create_action::overwritten},
        {file_disposition::overwrite, err::success, create_action::overwritten},
        {file_disposition::open, err::success, create_action::opened},
    };
    for (const auto& step : steps) {
        kv_handle_t handle = handle_none;
        // Starts at 99, so the 0 expected from a failed step has to be written by the call.
        u32 action = 99;
        EXPECT_EQ(
            nt_create(path.c_str(),
                      file_access::read_data | file_access::write_data | file_access::synchronize,
                      file_share::all, 0, step.disposition, file_option::synchronous_io_nonalert,
                      &handle, &action),
            step.error)
            << step.disposition;
        EXPECT_EQ(action, step.action) << step.disposition;
        EXPECT_EQ(handle_valid(handle), step.error == err::success);
        // Runs after failed steps too, where the handle is not valid.
        handle_close(handle);
    }
}

}  // namespace
