// The container writer's files on disk: names, contents, and clean-up after a failure.
#include "image/ciso_writer_files.h"

#include <gtest/gtest.h>

#include "tests/base/test_folder.h"
#include "tests/image/ciso_writer_files_test_support.h"
#include "tests/image/ciso_writer_test_support.h"

namespace {

using namespace ciso_writer_test;

TEST(CisoFileOutputs, SiblingNames) {
    kv_heap_ma_c heap;
    struct Row {
        u32 index;
        const char16_t* name;
    };
    const Row rows[] = {{0, u"C:\\d\\setup.exe.000"},
                        {7, u"C:\\d\\setup.exe.007"},
                        {1234, u"C:\\d\\setup.exe.1234"}};
    for (const Row& row : rows) {
        char16_t* name = ciso_sibling_name(heap, u"C:\\d\\setup.exe", row.index);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::u16string(name), row.name);
        std::free(name);
    }
}

TEST(CisoFileOutputs, PartFilesOnDisk) {
    TestFolder folder;
    const std::u16string first = folder.wide("image.ciso");
    // A longer file of the same name is emptied first.
    folder.make_file("image.ciso", std::string(300000, 'x'));
    const Bytes image = zero_run_image(50 * 2048, 2048, 21);
    CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 2048);
    o.part_size = 16384;
    CisoWriteResult result;
    {
        // The outputs live only in this inner scope, so the files are read back after their
        // destructor has run.
        CisoFileOutputs files(first.c_str());
        MemoryImage source(image);
        ASSERT_EQ(ciso_write(o, source, files, &result), 0u);
    }
    const MemoryOutputs read = read_part_files(folder, "image.ciso");
    // The reader collects the first file and then numbered siblings up to the first gap, so a
    // missing part in the middle makes this count too small.
    EXPECT_EQ(read.files.size(), result.part_count);
    // At least three parts, so that there is one between the first and the last.
    EXPECT_GT(result.part_count, 2u);
    // Exactly the part size; any remainder of the 300000 old bytes would make the first file
    // longer.
    EXPECT_EQ(read.first().size(), 16384u);
    Decoded d;
    ASSERT_TRUE(decode(read, o.media_id, &d));
    EXPECT_TRUE(d.image == image);
}

// The source fails at byte 61440, the start of block 30, when part of the container is already on
// disk. The writer returns that error and leaves the files in place; deleting them is up to the
// caller, through remove_all. The check before the removal shows there was something to delete,
// and the folder itself has to survive it.
TEST(CisoFileOutputs, RemoveAllAfterAFailure) {
    TestFolder folder;
    const std::u16string first = folder.wide("image.ciso");
    const Bytes image = zero_run_image(50 * 2048, 2048, 21);
    CisoWriteOptions o = options_with(ciso_method_deflate, ciso_hash_crc32, 2048);
    o.part_size = 8192;
    o.threads = 1;  // block 30 is read when the first 30 are written
    CisoFileOutputs files(first.c_str());
    MemoryImage source(image);
    source.failure = err::io_device;
    source.failure_at = 30 * 2048;
    EXPECT_EQ(ciso_write(o, source, files, nullptr), err::io_device);
    EXPECT_FALSE(std::filesystem::is_empty(folder.root()));
    files.remove_all();
    EXPECT_TRUE(std::filesystem::is_empty(folder.root()));
}

// The folder "missing" is not created beforehand, and the outputs do not create it either. The
// error from opening the first file comes back through ciso_write.
TEST(CisoFileOutputs, AFileThatCannotBeCreated) {
    TestFolder folder;
    const std::u16string first = folder.wide("missing\\image.ciso");
    CisoFileOutputs files(first.c_str());
    MemoryImage source(zero_run_image(4096, 2048, 1));
    const err_t e =
        ciso_write(options_with(ciso_method_lzma, ciso_hash_sha256, 2048), source, files, nullptr);
    // The POSIX port does not tell a missing folder from a missing file.
    EXPECT_TRUE(e == err::path_not_found || e == err::file_not_found) << e;
}

}  // namespace
