#include "extract/extract_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_ops.h"
#include "extract/extract_file.h"
#include "tests/base/test_folder.h"
#include "tests/extract/extract_support.h"
#include "tests/extract/open_files.h"
#include "tests/extract/unwritable.h"
#include "tests/fixtures/iso9660_fixture.h"

namespace {

namespace fs = std::filesystem;
using extract_fixture::file;
using extract_fixture::Node;

// An image that cannot be opened gives general_failure. No caller of this helper expects that
// code, so a broken fixture cannot pass for the failure under test.
err_t extract(const std::vector<Node>& root, const std::u16string& target) {
    MediaPtr media = fixture_media(root);
    return media ? ExtractMedia(target.c_str(), media.get()) : err::general_failure;
}

TEST(ExtractMedia, WritesEveryFileWithItsBytesAndWriteTime) {
    TestFolder folder;
    ASSERT_EQ(extract(extract_fixture::good_tree(), folder.wide("out")), 0u);
    // Folders too, the empty one included; nothing of ".$media".
    EXPECT_EQ(disk_tree(folder.at("out")), expected_tree(extract_fixture::good_tree()));
}

TEST(ExtractMedia, EmptyRootCreatesTheTargetWithItsParents) {
    TestFolder folder;
    // None of a, a/b and a/b/out exists beforehand, and the media has no entry whose writing could
    // create them.
    EXPECT_EQ(extract({}, folder.wide("a/b/out")), 0u);
    EXPECT_TRUE(fs::is_directory(folder.at("a/b/out")));
    EXPECT_TRUE(fs::is_empty(folder.at("a/b/out")));
}

TEST(ExtractMedia, LargeFileIsWrittenInTransfersOf256KiB) {
    TestFolder folder;
    MediaPtr media = fixture_media(extract_fixture::good_large_file());
    ASSERT_TRUE(media);
    RecordingVolume volume(*media);
    ASSERT_EQ(ExtractMedia(folder.wide("out").c_str(), &volume), 0u);
    // The file has 600000 bytes: two full transfers of 262144 make 524288, and the last one asks
    // for just the remaining 75712.
    EXPECT_EQ(volume.reads, (std::vector<u32>{262144, 262144, 75712}));
    EXPECT_EQ(disk_tree(folder.at("out")), expected_tree(extract_fixture::good_large_file()));
}

TEST(ExtractMedia, ShortReadsArePaddedWithZeros) {
    TestFolder folder;
    MediaPtr media = fixture_media(extract_fixture::good_large_file());
    ASSERT_TRUE(media);
    RecordingVolume volume(*media);
    volume.read_limit = 1000;
    ASSERT_EQ(ExtractMedia(folder.wide("out").c_str(), &volume), 0u);
    const std::string data = extract_fixture::good_large_file()[0].bytes;
    std::string expected;
    for (size_t offset = 0; offset < data.size(); offset += Extract::transfer_size) {
        // Only the first 1000 bytes of each transfer carry data, the rest is zeros: 261144 zeros
        // in a full transfer, 74712 in the last one of 75712. The subtraction below needs every
        // transfer to be at least 1000 bytes long, which these sizes fulfil.
        const size_t length = std::min<size_t>(Extract::transfer_size, data.size() - offset);
        expected += data.substr(offset, 1000) + std::string(length - 1000, '\0');
    }
    // Compared as a whole: a difference would print 600000 bytes.
    EXPECT_TRUE(file_bytes(folder.at("out/big.bin")) == expected);
}

TEST(ExtractMedia, ReadErrorOfTheMediaEndsTheExtraction) {
    TestFolder folder;
    std::vector<u8> image = extract_fixture::joliet_image({file(u"a.bin", std::string(5, 'a')),
                                                           extract_fixture::good_large_file()[0],
                                                           file(u"z.bin", std::string(5, 'z'))});
    // File data lies in the order of the entries, each file from a sector of its own: the
    // sector before z.bin's holds the end of big.bin, read by its last transfer.
    auto* reader = new MemoryReader(image);
    // The image must end with the single sector of z.bin for this to hit big.bin; anything
    // appended to the image would move the failing byte. It lies in file data, so opening the
    // media still succeeds, and one byte is enough because the third transfer covers it.
    reader->fail_start = image.size() - 2 * iso_fixture::sector;
    reader->fail_end = reader->fail_start + 1;
    IsoFs::Media* opened = nullptr;
    ASSERT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &opened), 0u);
    MediaPtr media(opened);
    RecordingVolume volume(*media);
    EXPECT_EQ(ExtractMedia(folder.wide("out").c_str(), &volume), err::general_failure);
    EXPECT_EQ(volume.reads.size(), 4u);  // a.bin, then big.bin up to its failing third transfer
    EXPECT_EQ(file_bytes(folder.at("out/a.bin")), "aaaaa");
    EXPECT_FALSE(fs::exists(folder.at("out/z.bin")));
}

// The writers' failure for an earlier file wins over the walk's read failure of a later one,
// whichever comes first in time, and nothing behind either is written. A folder stands where
// a.bin goes, so creating it fails.
TEST(ExtractMedia, TheFirstFailureInWalkOrderIsTheResult) {
    const std::vector<Node> root = {file(u"a.bin", std::string(5, 'a')),
                                    extract_fixture::good_large_file()[0],
                                    file(u"z.bin", std::string(5, 'z'))};
    const std::vector<u8> image = extract_fixture::joliet_image(root);
    auto extract_with_read_failure = [&](const fs::path& out, bool failing) {
        auto* reader = new MemoryReader(image);
        if (failing) {
            reader->fail_start = image.size() - 2 * iso_fixture::sector;
            reader->fail_end = reader->fail_start + 1;
        }
        IsoFs::Media* opened = nullptr;
        EXPECT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &opened), 0u);
        MediaPtr media(opened);
        fs::create_directories(out / "a.bin");
        return ExtractMedia(out.u16string().c_str(), media.get());
    };
    TestFolder folder;
    const err_t obstacle_only = extract_with_read_failure(folder.at("alone"), false);
    EXPECT_NE(obstacle_only, 0u);
    EXPECT_NE(obstacle_only, err::general_failure);
    EXPECT_EQ(extract_with_read_failure(folder.at("both"), true), obstacle_only);
    EXPECT_FALSE(fs::exists(folder.at("both/z.bin")));
}

TEST(ExtractMedia, ExistingTargetsAreReusedAndOverwritten) {
    TestFolder folder;
    folder.make_directories("out/data");
    folder.make_file("out/other.txt", "stays");
    folder.make_file("out/readme.txt", std::string(10000, 'r'));  // truncated
    folder.make_file("out/Setup.exe", "old");
    // A hidden and system file is replaced as well.
    kv_handle_t handle = handle_invalid;
    ASSERT_EQ(file_open(&handle, folder.wide("out/Setup.exe").c_str(), open_flag::write_attributes),
              0u);
    // Windows refuses to recreate a hidden or system file with plain attributes, which makes this
    // a case of its own. The zeros in front are the times, and zero leaves a time as it is.
    const file_basic_info_t hidden_system{
        0, 0, 0, 0, file_attribute::hidden | file_attribute::system, 0};
    EXPECT_EQ(file_set_info(handle, file_info_class::basic, &hidden_system, sizeof hidden_system),
              0u);
    // Closed before the extraction, so that it does not meet the test's own handle on the file.
    handle_close(handle);

    ASSERT_EQ(extract(extract_fixture::good_tree(), folder.wide("out")), 0u);
    // The tree of the media, and other.txt as it was.
    std::string tree = disk_tree(folder.at("out"));
    // The write time is read from the disk, so this line can differ from the tree's only by name
    // or content.
    const std::string other =
        file_line("other.txt", "stays", write_time_of(folder.at("out/other.txt")));
    // Has to stop the test: erasing at npos would throw.
    ASSERT_NE(tree.find(other), std::string::npos) << tree;
    EXPECT_EQ(tree.erase(tree.find(other), other.size()),
              expected_tree(extract_fixture::good_tree()));
}

TEST(ExtractMedia, ReadOnlyTargetFileEndsTheExtractionWith5) {
    TestFolder folder;
    folder.make_directories("out");
    folder.make_file("out/readme.txt", "old");
    make_unwritable(folder.at("out/readme.txt"));
    // Declared after folder, so it is destroyed first: the file is writable again before the
    // folder goes, also when the test is skipped or fails.
    struct Undo {
        fs::path path;
        ~Undo() { make_writable(path); }
    } undo{folder.at("out/readme.txt")};
    // Tries whether the read-only state is enforced for this user. Append mode keeps the content,
    // which the last check still needs to be "old".
    if (std::ofstream(folder.at("out/readme.txt"), std::ios::app))
        GTEST_SKIP() << "the system lets this user write to a read-only file (Wine as root)";
    EXPECT_EQ(extract(extract_fixture::good_tree(), folder.wide("out")), err::access_denied);
    EXPECT_EQ(file_bytes(folder.at("out/readme.txt")), "old");
}

TEST(ExtractMedia, FileWhereAFolderGoesEndsTheExtractionWith80) {
    TestFolder folder;
    folder.make_directories("out");
    folder.make_file("out/data", "in the way");
    // A folder that already exists is reused, but a file of the same name is neither replaced nor
    // skipped.
    EXPECT_EQ(extract(extract_fixture::good_tree(), folder.wide("out")), err::file_exists);
}

TEST(ExtractMedia, EntryNamesThatAreNotOnePlainComponentEndTheExtractionWith11) {
    // "..." goes up two levels in the path layer, so the target lies two levels deep.
    const std::u16string names[] = {u"..\\evil",
                                    u"a:b",
                                    u"x\\y",
                                    u"x/y",
                                    u"..",
                                    u".",
                                    u"...",
                                    u"....",
                                    u"..\\..\\x",
                                    u"c:\\evil",
                                    std::u16string(1, u'\0')};
    for (const std::u16string& name : names) {
        // The name is tried as a file and as a folder, each time in a new test folder so that
        // leftovers of one round cannot count in the next.
        for (const bool as_directory : {false, true}) {
            SCOPED_TRACE(utf8_of(fs::path(name)) + (as_directory ? " (folder)" : " (file)"));
            TestFolder folder;
            EXPECT_EQ(extract(extract_fixture::bad_entry_name(name, as_directory),
                              folder.wide("a/b/out")),
                      err::bad_format);
            // Nothing beside the target; inside it, nothing behind the hostile entry.
            std::string outside;
            for (const auto& entry : fs::recursive_directory_iterator(folder.root())) {
                const std::string path = utf8_of(entry.path().lexically_relative(folder.root()));
                // The target itself has no trailing slash and so counts as outside. A parent is
                // visited before its child, which makes the expected list "a a/b a/b/out " a fixed
                // one.
                if (path.rfind("a/b/out/", 0) != 0) outside += path + " ";
            }
            EXPECT_EQ(outside, "a a/b a/b/out ");
            EXPECT_FALSE(fs::exists(folder.at("a/b/out/z.txt")));
        }
    }
}

// good_nested(levels) with an empty folder d<levels + 1> in its innermost folder.
std::vector<Node> nested_with_empty_folder(u32 levels) {
    std::vector<Node> tree = extract_fixture::good_nested(levels);
    // A folder that is not the innermost holds the next folder as its first child and f.txt behind
    // it, so the first folder with a single child is the innermost. There must be at least one
    // level.
    Node* innermost = &tree[0];
    while (innermost->children.size() > 1) innermost = &innermost->children[0];
    // Always written with two digits: 48 levels give d49, 8 would give d09. This works up to 98
    // levels.
    const u32 next = levels + 1;
    innermost->children.push_back(extract_fixture::directory(
        {u'd', char16_t(u'0' + next / 10), char16_t(u'0' + next % 10)}, {}));
    return tree;
}

// Entries up to 49 path parts are written; one beyond fails the extraction (206) instead of
// going missing without a word, its folder of 49 parts created and left empty.
TEST(ExtractMedia, AnEntryBeyond49PathPartsFailsTheExtraction) {
    // Parts are counted below the target: f.txt in d48 is 48 folders and a file, 49 parts. In d49
    // the file has 50, and so has the folder d50.
    const struct {
        std::vector<Node> tree;
        err_t result;
        u32 written_levels;  // folders whose f.txt is on disk
        const char* shows;
    } cases[] = {
        {extract_fixture::good_nested(48), err::success, 48, "f.txt of 49 parts is written"},
        {nested_with_empty_folder(48), err::success, 48, "an empty folder of 49 parts is fine"},
        // Folders come before f.txt in name order: the failure ends the walk before any.
        {extract_fixture::good_nested(49), err::filename_too_long, 0, "f.txt of 50 parts"},
        {extract_fixture::good_nested(60), err::filename_too_long, 0, "a folder of 50 parts"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        EXPECT_EQ(extract(c.tree, folder.wide("out")), c.result) << c.shows;
        fs::path path = folder.at("out");
        for (u32 level = 1; level <= 48; ++level) {
            // The path grows by one folder each round, d01, d01/d02 and so on, and stands at d48
            // after the loop.
            path /= (level < 10 ? "d0" : "d") + std::to_string(level);
            EXPECT_EQ(fs::exists(path / "f.txt"), level <= c.written_levels) << path << c.shows;
        }
        path /= "d49";
        // In the first case there is no d49 and nothing to check. The failing cases must have
        // created it, and wherever it exists it must be empty.
        if (c.result != err::success || fs::exists(path)) {
            EXPECT_TRUE(fs::is_directory(path) && fs::is_empty(path)) << c.shows;
        }
    }
}

TEST(ExtractMedia, EveryFileIsClosedAndTimedWhenTheExtractionReturns) {
    TestFolder folder;
    const std::vector<Node> files = extract_fixture::good_many_files(300);
    ASSERT_EQ(extract(files, folder.wide("out")), 0u);
    // Compared right after the return, without waiting, so a write time still to be set on one of
    // the 300 files would show as a difference.
    EXPECT_EQ(disk_tree(folder.at("out")), expected_tree(files));
    u32 open = 0;
    for (const auto& entry : fs::directory_iterator(folder.at("out")))
        if (file_is_open_here(entry.path())) ++open;
    EXPECT_EQ(open, 0u);
}

}  // namespace
