// The media object through SeVolume, its arena, node stream, work queue and volume scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/media_verify.h"
#include "isofs/node_stream.h"
#include "isofs/volume_scan.h"
#include "tests/fixtures/iso9660_fixture.h"
#include "tests/isofs/media_walk.h"

namespace {

using IsoFs::Media;
using IsoFs::Node;

// Exercises a media object over images held in memory, through its volume interface and through
// the parts it is built on. The tests choose the handles themselves, open paths under them, then
// list, read and close, checking handle, sequence and error at each step. Strings the media hands
// out must be given back to that media, which the helper here does for labels once it has copied
// the text. Faults are injected by giving the memory reader a byte range that fails. The arena,
// node stream, work queue and descriptor scan are tested apart, partly with nodes hung by hand
// under .$media.
std::u16string take_label(Media& media, char16_t* label) {
    std::u16string text = label == nullptr ? u"(none)" : std::u16string(label);
    media.Free(label);
    return text;
}

// The sizes are chosen to fill the first chunk exactly. The blocks of 10, 3 and 8 bytes round to
// 16, 8 and 8, so 32 bytes are gone and `chunk_payload` - 32 fits to the last byte. The next byte
// asked for must then come from a second chunk.
TEST(Arena, SmallBlocksShareChunksAndLargeOnesStandAlone) {
    IsoFs::Arena arena;
    auto* a = static_cast<u8*>(arena.Alloc(10));
    auto* b = static_cast<u8*>(arena.Alloc(3));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + 16);  // rounded to 8
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);

    auto* large = static_cast<u8*>(arena.Alloc(300000));
    ASSERT_NE(large, nullptr);
    // Blocks come zeroed; the first and last byte stand for the whole block here and for `rest`
    // below.
    EXPECT_EQ(large[0] | large[299999], 0);
    // The newest chunk still takes small blocks, up to its last byte.
    auto* c = static_cast<u8*>(arena.Alloc(8));
    EXPECT_EQ(c, b + 8);
    auto* rest = static_cast<u8*>(arena.Alloc(IsoFs::Arena::chunk_payload - 32));
    EXPECT_EQ(rest, c + 8);
    EXPECT_EQ(rest[0] | rest[IsoFs::Arena::chunk_payload - 33], 0);
    auto* fresh = static_cast<u8*>(arena.Alloc(1));
    EXPECT_TRUE(fresh < a || fresh >= a + IsoFs::Arena::chunk_payload);
    // Rounded blocks, and two chunks and the large block with their headers.
    EXPECT_EQ(arena.UsedBytes(), 16 + 8 + 300000 + 8 + (IsoFs::Arena::chunk_payload - 32) + 8);
    // Each heap block has 8 bytes of header: two chunks of full payload and the large block of
    // 300000 bytes.
    EXPECT_EQ(arena.HeapBytes(), 2 * (IsoFs::Arena::chunk_payload + 8) + 300000 + 8);

    // A large first block counts as a full chunk.
    IsoFs::Arena other;
    auto* first = static_cast<u8*>(other.Alloc(IsoFs::Arena::chunk_payload + 1));
    auto* next = static_cast<u8*>(other.Alloc(1));
    EXPECT_TRUE(next < first || next > first + IsoFs::Arena::chunk_payload);
    // Rounded up to a multiple of 8, this size no longer fits 32 bits and would wrap to 0, so the
    // request has to fail instead of returning a tiny block.
    EXPECT_EQ(other.Alloc(0xFFFFFFFFu), nullptr);
}

TEST(Media, JolietRootAndEveryVolumeUnderMediaDirectory) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    // These are the names of the Joliet tree, also found under volume02: it is preferred to the
    // primary volume, which stays reachable as volume01.
    EXPECT_EQ(names_at(*media, ""), "data/ Setup.exe");
    EXPECT_EQ(names_at(*media, "data"),
              "Gr\xC3\xBC\xC3\x9F"
              "e.txt");
    EXPECT_EQ(names_at(*media, ".$media"), "image.iso volume01/ volume02/");
    // The name of the media directory is matched without case, like other names.
    EXPECT_EQ(names_at(*media, ".$MeDiA/volume01"), "README.TXT");
    EXPECT_EQ(read_path(*media, ".$media/volume01/README.TXT"),
              "Use a reader that knows Joliet.\r\n");
    EXPECT_EQ(read_path(*media,
                        ".$media/volume02/data/Gr\xC3\xBC\xC3\x9F"
                        "e.txt"),
              "gr\xC3\xBC\xC3\x9F"
              "e");
    const std::string setup = read_path(*media, "Setup.exe");
    ASSERT_EQ(setup.size(), 3000u);
    EXPECT_EQ(setup.substr(0, 3) + setup.substr(2997), "ABCHIJ");

    u64 created = 0;
    char16_t* label = nullptr;
    // Handle 0 means the root's volume and needs no open before it.
    ASSERT_EQ(media->VolumeInfo(0, &created, &label), 0u);
    EXPECT_EQ(take_label(*media, label), u"Setup Disc");
    EXPECT_EQ(time_text(created), "2022-06-07 07:09:10.110");  // recorded one hour ahead

    SeOpenInfo info{};
    ASSERT_EQ(open_path(*media, ".$media/volume01", 5, &info), 0u);
    EXPECT_EQ(info.attribs.file_id, 16u * 2048);  // the descriptor's position
    EXPECT_EQ(time_text(info.attribs.write_time), "2021-02-03 04:05:06.000");
    ASSERT_EQ(media->VolumeInfo(5, &created, &label), 0u);
    EXPECT_EQ(take_label(*media, label), u"CDROM");

    // The media directory has no volume: both outputs stay as they were.
    ASSERT_EQ(open_path(*media, ".$media", 6, &info), 0u);
    // A value the call would not produce by itself, so that an output left alone can be told from
    // one set to 0.
    created = 77;
    label = nullptr;
    EXPECT_EQ(media->VolumeInfo(6, &created, &label), 0u);
    EXPECT_EQ(created, 77u);
    EXPECT_EQ(label, nullptr);
}

TEST(Media, ImageIsoIsTheWholeSectorsOfTheImage) {
    std::vector<u8> image = iso_fixture::good_primary_and_joliet();
    const size_t whole = image.size();
    // Changes a byte of the system area, so that the comparison below also covers bytes that
    // belong to no volume.
    image[5] = 'x';
    image.resize(whole + 100, 'T');  // a trailing partial sector
    MediaPtr media = open_media(image);
    ASSERT_TRUE(media);
    u64 size = 0;
    EXPECT_EQ(media->MediaSize(&size), 0u);
    // The 100 bytes of T do not fill a sector of 2048, so neither the media size nor image.iso
    // includes them.
    EXPECT_EQ(size, whole);
    const std::string bytes = read_path(*media, ".$media/IMAGE.ISO");
    ASSERT_EQ(bytes.size(), whole);
    EXPECT_EQ(0, std::memcmp(bytes.data(), image.data(), whole));
}

TEST(Media, ZeroPartsOpenTheRootWithoutAName) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    SeOpenInfo info{};
    info.attribs.access_time = 9;
    char16_t* name = reinterpret_cast<char16_t*>(&info);  // must be cleared
    ASSERT_EQ(media->Open(nullptr, 0, 7, &info, &name), 0u);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(info.handle, 7u);
    EXPECT_EQ(info.open_sequence, 1u);
    EXPECT_EQ(info.attribs.type, se_type::directory);
    // The root's id is the position of its volume descriptor: sector 17 for Joliet, as 16 is for
    // the primary volume.
    EXPECT_EQ(info.attribs.file_id, 17u * 2048);
    EXPECT_EQ(info.attribs.size, 2048u);
    EXPECT_EQ(info.attribs.access_time, 9u);  // left as the caller set it

    const SePathPart part{nullptr, 0, "DATA", 4};
    ASSERT_EQ(media->Open(&part, 1, 8, &info, &name), 0u);
    ASSERT_NE(name, nullptr);
    // The path part said DATA. A caller that wants the stored spelling takes it from this output
    // and frees it through the media.
    EXPECT_EQ(std::u16string(name), u"data");  // the node's own name
    media->Free(name);
}

TEST(Media, SecondOpenReturnsTheFirstHandleWithSequenceTwo) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    SeOpenInfo info{};
    ASSERT_EQ(open_path(*media, "Setup.exe", 10, &info), 0u);
    EXPECT_EQ(info.handle, 10u);
    EXPECT_EQ(info.open_sequence, 1u);
    // The other spelling reaches the same node, which is open already. The caller gets the
    // existing handle 10 back and must use that one, not the 11 it offered.
    ASSERT_EQ(open_path(*media, "setup.EXE", 11, &info), 0u);
    EXPECT_EQ(info.handle, 10u);
    EXPECT_EQ(info.open_sequence, 2u);
    // Handle 11 never came into use, so closing it is an error.
    EXPECT_EQ(media->Close(11, se_all_sequences), err::invalid_parameter);

    // An older sequence changes nothing; the node stays open.
    EXPECT_EQ(media->Close(10, 1), 0u);
    char byte = 0;
    u32 done = 0;
    EXPECT_EQ(media->Read(10, 0, &byte, 1, &done), 0u);
    EXPECT_EQ(byte, 'A');

    EXPECT_EQ(media->Reopen(10, &info), 0u);
    // A reopen counts like an open and raises the sequence from 2 to 3.
    EXPECT_EQ(info.open_sequence, 3u);
    EXPECT_EQ(media->Close(10, se_all_sequences), 0u);
    EXPECT_EQ(media->Read(10, 0, &byte, 1, &done), err::invalid_parameter);
    EXPECT_EQ(done, 0u);

    // Closed, the node opens afresh under a new handle.
    ASSERT_EQ(open_path(*media, "Setup.exe", 12, &info), 0u);
    EXPECT_EQ(info.handle, 12u);
    EXPECT_EQ(info.open_sequence, 1u);
}

TEST(Media, ListOffersARefusedEntryAgain) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    SeOpenInfo info{};
    ASSERT_EQ(open_path(*media, "", 20, &info), 0u);

    // Takes no entry at all. The listing ends at the first refusal, hence one offer, and its
    // cursor stays in front of that entry.
    Collector refuse(0);
    EXPECT_EQ(media->List(20, 3, &refuse), 0u);
    EXPECT_EQ(refuse.offers, 1u);
    Collector one(1);
    EXPECT_EQ(media->List(20, 3, &one), 0u);
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_EQ(one.entries[0].name, "data");
    EXPECT_EQ(one.entries[0].attribs.type, se_type::directory);
    EXPECT_EQ(one.entries[0].attribs.size, 0u);  // sizes are listed for files only
    // The first offer was taken and the second refused, so Setup.exe is still the next entry for
    // this listing.
    EXPECT_EQ(one.offers, 2u);

    // List id 0 continues any listing of the handle.
    Collector rest;
    EXPECT_EQ(media->List(20, 0, &rest), 0u);
    ASSERT_EQ(rest.entries.size(), 1u);
    EXPECT_EQ(rest.entries[0].name, "Setup.exe");
    EXPECT_EQ(rest.entries[0].attribs.size, 3000u);
    // The id is made from the place of the directory record in the image. The directory's data is
    // at sector 21, and the records for itself and its parent take 34 bytes each, 68 together.
    EXPECT_EQ(rest.entries[0].attribs.file_id, 21u * 2048 + 68 + 1);  // behind "." and ".."
    EXPECT_EQ(rest.no_more_calls, 1u);
    // A finished listing stays at its end: asked again, it reports the end without offering
    // anything.
    Collector after_end;
    EXPECT_EQ(media->List(20, 3, &after_end), 0u);
    EXPECT_EQ(after_end.no_more_calls, 1u);
    EXPECT_EQ(after_end.offers, 0u);

    // A second listing of the same handle starts from the first entry.
    Collector second;
    // Each list id has a cursor of its own, so id 4 sees both entries although id 3 is already at
    // the end.
    EXPECT_EQ(media->List(20, 4, &second), 0u);
    EXPECT_EQ(second.entries.size(), 2u);

    EXPECT_EQ(media->ListEnd(20, 3), 0u);
    // The first call dropped the cursor of listing 3, so there is none left to end.
    EXPECT_EQ(media->ListEnd(20, 3), err::invalid_parameter);
    // Closing the handle drops its cursors.
    EXPECT_EQ(media->Close(20, se_all_sequences), 0u);
    EXPECT_EQ(media->ListEnd(20, 4), err::invalid_parameter);

    // A file lists as empty.
    ASSERT_EQ(open_path(*media, "Setup.exe", 21, &info), 0u);
    Collector file;
    EXPECT_EQ(media->List(21, 1, &file), 0u);
    EXPECT_EQ(file.offers, 0u);
    EXPECT_EQ(file.no_more_calls, 1u);
}

TEST(Media, ReadsStopAtTheEndOfTheNode) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    SeOpenInfo info{};
    ASSERT_EQ(open_path(*media, "Setup.exe", 30, &info), 0u);
    char buffer[100];
    u32 done = 99;
    EXPECT_EQ(media->Read(30, 3000, buffer, 10, &done), 0u);
    EXPECT_EQ(done, 0u);
    // At the highest offset, adding the length of 10 would wrap round to 9 and seem to lie inside
    // the file. The read must give 0 bytes here, just as it does exactly at the end.
    EXPECT_EQ(media->Read(30, ~u64(0), buffer, 10, &done), 0u);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(media->Read(30, 2990, buffer, 100, &done), 0u);
    // A read that reaches past the end is shortened without an error: 3000 - 2990 leaves 10 bytes.
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(std::string(buffer, 10), "ABCDEFGHIJ");
    // Across the sector boundary inside the file.
    EXPECT_EQ(media->Read(30, 2046, buffer, 4, &done), 0u);
    // Two bytes come from each side of offset 2048. 2046 is 78 * 26 + 18, which makes the first
    // letter S.
    EXPECT_EQ(std::string(buffer, 4), "STUV");
}

TEST(Media, UnknownHandlesGive87) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    Collector sink;
    SeOpenInfo info{};
    u64 time = 0;
    char16_t* label = nullptr;
    // Starts at a value other than 0, so the check after the failing read shows that the count is
    // cleared on errors too.
    u32 done = 5;
    char byte;
    EXPECT_EQ(media->Close(99, se_all_sequences), err::invalid_parameter);
    EXPECT_EQ(media->List(99, 1, &sink), err::invalid_parameter);
    EXPECT_EQ(media->ListEnd(99, 1), err::invalid_parameter);
    EXPECT_EQ(media->Read(99, 0, &byte, 1, &done), err::invalid_parameter);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(media->VolumeInfo(99, &time, &label), err::invalid_parameter);
    EXPECT_EQ(media->Reopen(99, &info), err::invalid_parameter);
}

TEST(Media, VerifyChecksTheWholeImageThroughTheReader) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    SeVerifyDialog dialog;
    EXPECT_EQ(media->Verify(&dialog), err::success);
}

TEST(Media, PathsThatCannotBeResolved) {
    MediaPtr media = open_media(iso_fixture::good_primary_and_joliet());
    ASSERT_TRUE(media);
    const struct {
        const char* path;
        // A missing last component gives `file_not_found`, and one missing with more components
        // behind it gives `path_not_found`. A file in the middle of a path counts as having no
        // children, so the same split holds below Setup.exe.
        err_t error;
    } cases[] = {
        {"nothing", err::file_not_found},
        {"nothing/x", err::path_not_found},
        {"Setup.exe/x", err::file_not_found},  // below a file
        {"Setup.exe/x/y", err::path_not_found},
        {".$media/volume01/README.TXT/x", err::file_not_found},
        {"DATA/GR\xC3\x9C\xC3\x9F"
         "E.TXT",
         err::success},                            // names compare without case
        {".$media/.$media", err::file_not_found},  // only a first component selects it
    };
    for (const auto& c : cases) {
        SeOpenInfo info{};
        EXPECT_EQ(open_path(*media, c.path, 40, &info), c.error) << c.path;
        // Frees handle 40 after a successful open, so that the next row can use the same number.
        if (c.error == err::success) media->Close(40, se_all_sequences);
    }
}

TEST(Media, AnImageWithoutRecognisedVolumesOpensWithoutRoot) {
    // The three images hold no volume for different reasons. The last has only 10 sectors and ends
    // before sector 16, where the descriptors would begin.
    for (const std::vector<u8>& image :
         {iso_fixture::unsupported_no_descriptor(), iso_fixture::bad_descriptor_area_without_end(),
          std::vector<u8>(10 * 2048, 0)}) {
        MediaPtr media = open_media(image);
        ASSERT_TRUE(media);
        EXPECT_EQ(media->Root(), nullptr);
        SeOpenInfo info{};
        EXPECT_EQ(media->Open(nullptr, 0, 1, &info, nullptr), err::file_not_found);
        EXPECT_EQ(open_path(*media, "x", 1, &info), err::file_not_found);
        EXPECT_EQ(open_path(*media, "x/y", 1, &info), err::path_not_found);
        u64 time = 0;
        char16_t* label = nullptr;
        // Handle 0 stands for the root, and without a root it is as unknown as a handle that was
        // never opened.
        EXPECT_EQ(media->Reopen(0, &info), err::invalid_parameter);
        EXPECT_EQ(media->VolumeInfo(0, &time, &label), err::invalid_parameter);
        EXPECT_EQ(names_at(*media, ".$media"), "image.iso");
        // The whole image can still be read as one file even though nothing in it was recognised.
        EXPECT_EQ(read_path(*media, ".$media/image.iso").size(), image.size());
    }
}

TEST(Media, OwnsItsReader) {
    // Declared outside the inner block, because it is read after the media and its reader are
    // gone.
    ReaderLog log;
    {
        MediaPtr media = open_media(iso_fixture::good_primary_and_joliet(), &log);
        ASSERT_TRUE(media);
        EXPECT_TRUE(log.passwords_given);
        EXPECT_EQ(media->CloseFiles(), 0u);
        // Closing the files is passed on to the reader once; the reader itself lives until the
        // media goes.
        EXPECT_EQ(log.close_files_calls, 1u);
        EXPECT_FALSE(log.destroyed);
    }
    EXPECT_TRUE(log.destroyed);

    // A failed open of the reader ends the open and destroys the reader.
    ReaderLog failed;
    auto* reader = new MemoryReader(iso_fixture::good_primary_and_joliet(), &failed);
    reader->open_error = err::unsupported_revision;
    // Starts as a non-null pointer that is no media, to show that a failed open clears the output.
    Media* media = reinterpret_cast<Media*>(&failed);
    // The reader belongs to this call from here on, even when it fails, so the test must not
    // delete it.
    EXPECT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &media),
              err::unsupported_revision);
    EXPECT_EQ(media, nullptr);
    EXPECT_TRUE(failed.destroyed);
}

TEST(Media, ReadErrorsEndTheReadWithTheBytesBeforeThem) {
    auto* reader = new MemoryReader(iso_fixture::good_multi_extent());
    reader->fail_start = 40u * 2048;  // the second extent of PART.BIN
    reader->fail_end = 41u * 2048;
    Media* raw = nullptr;
    ASSERT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &raw), 0u);
    MediaPtr media(raw);
    err_t error = 0;
    // The first extent is delivered whole and the failing one adds nothing, so the caller gets
    // both the 2048 good bytes and the error.
    EXPECT_EQ(read_path(*media, "PART.BIN", &error), std::string(2048, 'A'));
    EXPECT_EQ(error, err::general_failure);
}

// A directory whose data the reader cannot deliver (a block failing its hash) is damaged:
// listing it, and looking up a name in it, report the reader's error, where a directory that
// is merely malformed lists what was read before the fault.
TEST(Media, ADirectoryTheReaderCannotDeliverFailsItsListingAndLookups) {
    auto* reader = new MemoryReader(iso_fixture::good_names_equal_but_for_case());
    Media* raw = nullptr;
    ASSERT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &raw), 0u);
    MediaPtr media(raw);
    reader->fail_start = 22u * 2048;  // ABC's directory data
    reader->fail_end = 23u * 2048;
    reader->fail_error = err::bad_format;
    SeOpenInfo info{};
    // Opening the directory succeeds, because its own record lies in the parent's data. Its sector
    // 22 is needed only for listing it or looking up a name in it.
    ASSERT_EQ(open_path(*media, "ABC", 1, &info), 0u);
    Collector sink;
    EXPECT_EQ(media->List(info.handle, 1, &sink), err::bad_format);
    EXPECT_TRUE(sink.entries.empty());
    // Again, under another listing: the damage stays.
    EXPECT_EQ(media->List(info.handle, 2, &sink), err::bad_format);
    EXPECT_EQ(open_path(*media, "ABC/x", 2, &info), err::bad_format);
    // Its siblings and parent are sound.
    EXPECT_EQ(names_at(*media, "abc"), "");
    EXPECT_EQ(names_at(*media, ""), "abc/ ABC/ aBc/ x.txt X.TXT;1");

    // The contrast: the directories of this image are malformed but the reader delivers them, so
    // listing each child gives 0 and the fault stays in the node's status.
    MediaPtr looped = open_media(iso_fixture::bad_directory_is_ancestor());
    ASSERT_TRUE(looped);
    ASSERT_EQ(open_path(*looped, "", 1, &info), 0u);
    for (const ListedEntry& entry : list_all(*looped, 1)) {
        SeOpenInfo child{};
        ASSERT_EQ(open_path(*looped, entry.name, 2, &child), 0u) << entry.name;
        EXPECT_EQ(looped->List(child.handle, 1, &sink), 0u) << entry.name;
        // Closes the child so that handle 2 is free for the next entry.
        looped->Close(child.handle, se_all_sequences);
    }
}

// Descriptors the reader cannot deliver fail the open with the reader's error, rather than
// leave an image that seems to hold no volume.
TEST(Media, DescriptorsTheReaderCannotDeliverFailTheOpen) {
    // Sector 16 holds the primary descriptor and sector 17 the Joliet one.
    for (const u32 sector : {16u, 17u}) {
        auto* reader = new MemoryReader(iso_fixture::good_primary_and_joliet());
        reader->fail_start = u64(sector) * 2048;
        reader->fail_end = reader->fail_start + 2048;
        reader->fail_error = err::bad_format;
        Media* raw = nullptr;
        const err_t opened = IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &raw);
        // `raw` is still null or was cleared when the open failed, and a null `MediaPtr` frees
        // nothing.
        MediaPtr media(raw);
        // The primary volume at 16 still makes a root when the Joliet descriptor fails.
        EXPECT_EQ(opened, sector == 16 ? err::bad_format : err::success) << sector;
    }
}

// A node set up by hand under ".$media": two sectors of the image, a zero extent and 1000
// bytes of a third sector, each image sector filled with its own number.
class NodeStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<u8> image(8 * 2048);
        // Each byte holds its sector number, so a byte read back tells which sector it came from.
        for (size_t i = 0; i < image.size(); ++i) image[i] = u8(i / 2048);
        media_ = open_media(image);
        ASSERT_TRUE(media_);
        ASSERT_EQ(media_->AddChild(media_->MediaDirectory(), nullptr, "probe", 5, 5, 99,
                                   IsoFs::node_type::file, &node_),
                  0u);
        node_->first_extent = {nullptr, 2, 1};
        // The first extent lies in the node itself, so its size is set by hand. `AddExtent` adds
        // the later ones: 2048 + 2048 + 1000 = 5096.
        node_->size = 2048;
        ASSERT_EQ(media_->AddExtent(node_, 0, 2048), 0u);
        ASSERT_EQ(media_->AddExtent(node_, 5, 1000), 0u);
    }

    MediaPtr media_;
    Node* node_ = nullptr;
};

TEST_F(NodeStreamTest, WalksEveryExtentAndReportsImagePositions) {
    EXPECT_EQ(node_->size, 2048u + 2048 + 1000);
    u8 sector[2048];
    IsoFs::NodeStream stream(*media_);
    // The stream is given this sector buffer to work with, so the buffer is declared first and
    // outlives it.
    stream.Start(node_, sector);
    std::vector<u8> out(2050);
    u64 first = 0;
    ASSERT_EQ(stream.Read(out.data(), 2050, &first), 0u);
    // A read across extents reports the image position of its first byte, here the start of sector
    // 2. The last 2 of the 2050 bytes already come from the second extent.
    EXPECT_EQ(first, 2u * 2048);
    EXPECT_EQ(out[2047], 2);
    EXPECT_EQ(out[2048] | out[2049], 0);  // the zero extent
    // Moves from offset 2050 in the node to 4096, the start of the third extent.
    ASSERT_EQ(stream.Align(2048), 0u);
    ASSERT_EQ(stream.Read(out.data(), 1, &first), 0u);
    EXPECT_EQ(first, 5u * 2048);
    EXPECT_EQ(out[0], 5);
    // Without a destination the bytes are only skipped. 4097 + 998 = 5095, which leaves one byte
    // of the 5096.
    ASSERT_EQ(stream.Read(nullptr, 998, nullptr), 0u);
    ASSERT_EQ(stream.Read(out.data(), 1, &first), 0u);
    EXPECT_EQ(first, 5u * 2048 + 999);
    // The node's size ends the data although the sector goes on.
    EXPECT_EQ(stream.Read(out.data(), 1, nullptr), err::end_of_data);
}

TEST_F(NodeStreamTest, WalksBytesInMemoryFromTheirOffset) {
    u8 sector[2048];
    for (u32 i = 0; i < 2048; ++i) sector[i] = u8(i);
    IsoFs::NodeStream stream(*media_);
    stream.StartInMemory(sector, 7, 100, 10);
    u8 out[16];
    u64 first = 0;
    ASSERT_EQ(stream.Read(out, 1, &first), 0u);
    // For bytes in memory the position is the offset in the given sector, not a place in the
    // image.
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(out[0], 100);
    ASSERT_EQ(stream.Align(4), 0u);  // to 4 bytes past the offset
    ASSERT_EQ(stream.Read(out, 1, nullptr), 0u);
    EXPECT_EQ(out[0], 104);
    // Offsets 100 to 104 of the 10 bytes are used up, so 5 remain and a request for 6 fails.
    EXPECT_EQ(stream.Read(out, 6, nullptr), err::end_of_data);

    // Bytes past the sector are never walked.
    stream.StartInMemory(sector, 7, 2040, 100);
    // From 2040 the sector has 8 bytes left, whatever the 100 asked for in the start call.
    EXPECT_EQ(stream.Read(nullptr, 8, nullptr), 0u);
    EXPECT_EQ(stream.Read(out, 1, nullptr), err::end_of_data);
}

TEST_F(NodeStreamTest, MediaReadOfANodeLargerThanItsExtentsStopsAtTheLastOne) {
    node_->size = 10000;  // the extents cover 3 sectors
    SeOpenInfo info{};
    ASSERT_EQ(open_path(*media_, ".$media/probe", 60, &info), 0u);
    std::vector<u8> out(10000);
    u32 done = 0;
    EXPECT_EQ(media_->Read(60, 0, out.data(), 10000, &done), err::end_of_data);
    // The last extent was added with 1000 bytes, but the larger node size lets its whole sector
    // count: 3 * 2048 = 6144 bytes arrive before the error.
    EXPECT_EQ(done, 3u * 2048);
    EXPECT_EQ(out[2048 + 2048], 5);
    // Without a volume an extent at sector 0 reads the image itself.
    EXPECT_EQ(out[2048], 0);
    // A read that stays within the covered sectors is not affected by the excess size. Offset 4097
    // is the second byte of the third extent.
    EXPECT_EQ(media_->Read(60, 2048 * 2 + 1, out.data(), 1, &done), 0u);
    EXPECT_EQ(out[0], 5);
}

// Work items marked with a letter, and a volume that records the order in which they run.
struct TaggedWork : IsoFs::ExpandWorkState {
    TaggedWork(Node* for_node, char letter) : ExpandWorkState(for_node), tag(letter) {}
    char tag;
};

class RecordingVolume final : public IsoFs::Volume {
public:
    explicit RecordingVolume(Media& media) : media_(media) {}
    // The test keeps the volume on its own stack, so there is nothing to free.
    void Delete() override {}
    void RunWork(IsoFs::ExpandWorkState* item, u8*, u32 size) override {
        EXPECT_EQ(size, Media::work_buffer_size);
        // The cast holds because the test queues nothing but `TaggedWork` for this volume.
        const char tag = static_cast<TaggedWork*>(item)->tag;
        order += tag;
        // Work queued meanwhile runs in the same run, in position order.
        if (tag == 'a') media_.QueueWork(new TaggedWork(item->node, 'q'), 250);
        // Running an item hands it over to the volume, which deletes it once its tag and node have
        // been used.
        delete item;
    }
    err_t ReadDirectory(Node*, bool*) override { return 0; }
    err_t Info(u64*, char16_t**) override { return 0; }
    SeVolumeKind Kind() const override { return SeVolumeKind::iso9660; }

    std::string order;

private:
    Media& media_;
};

TEST(WorkQueue, RunsInDiscOrderNewestFirstAmongEquals) {
    MediaPtr media = open_media(iso_fixture::unsupported_no_descriptor());
    ASSERT_TRUE(media);
    RecordingVolume volume(*media);
    Node* node = nullptr;
    // The node carries the volume, and that is how an item queued for the node reaches the
    // recording `RunWork`.
    ASSERT_EQ(media->AddChild(media->MediaDirectory(), &volume, "n", 1, 1, 5,
                              IsoFs::node_type::file, &node),
              0u);
    media->QueueWork(new TaggedWork(node, 'c'), 300);
    // The low 32 bits of this position are 0, so a comparison cut to 32 bits would run the item
    // first and not last.
    media->QueueWork(new TaggedWork(node, 'o'), 0x100000000ull);  // unsigned 64-bit positions
    media->QueueWork(new TaggedWork(node, 'a'), 100);
    media->QueueWork(new TaggedWork(node, 'n'), 0x100000000ull);
    media->RunQueuedWork();
    // a at 100 runs first and queues q at 250, which still comes before c at 300. Of the two at
    // the highest position, n was queued after o and so runs before it.
    EXPECT_EQ(volume.order, "aqcno");
    // Items still queued when the media goes are deleted unrun (the leak checker sees them).
    media->QueueWork(new TaggedWork(node, 'x'), 1);
}

TEST(VolumeScan, ClassifiesDescriptorsByTypeIdentifierAndVersion) {
    const struct {
        u8 type;
        const char* identifier;
        u8 version;
        // 1, 2 and 3 are primary, supplementary and enhanced descriptors, 4 an NSR one. -1 marks a
        // descriptor that is known but gives no volume, and 0 one that is not recognised, which
        // includes TEA01 and a sector of zeros.
        int expected;
    } cases[] = {
        {1, "CD001", 1, 1},  {2, "CD001", 1, 2},  {2, "CD001", 2, 3},  {0, "NSR02", 1, 4},
        {0, "NSR03", 1, 4},  {0, "CD001", 1, -1}, {3, "CD001", 1, -1}, {255, "CD001", 1, -1},
        {0, "BEA01", 1, -1}, {0, "BOOT2", 1, -1}, {0, "CDW02", 2, -1}, {0, "TEA01", 1, 0},
        {1, "CD001", 2, 0},  {0, "NSR02", 2, 0},  {4, "CD001", 1, 0},  {0, "\0\0\0\0\0", 0, 0},
    };
    for (const auto& c : cases) {
        u8 sector[2048] = {};
        sector[0] = c.type;
        // Copies five bytes by count, since the identifier in the last row consists of zeros and a
        // string copy would stop at once.
        std::memcpy(sector + 1, c.identifier, 5);
        sector[6] = c.version;
        EXPECT_EQ(IsoFs::classify_descriptor(sector), c.expected)
            << int(c.type) << " " << c.identifier << " " << int(c.version);
    }
}

TEST(VolumeScan, VolumeNamesCountDescriptorsAndSessions) {
    MediaPtr nsr = open_media(iso_fixture::good_nsr_then_primary());
    ASSERT_TRUE(nsr);
    // The NSR descriptor in front takes number 01 without getting a directory here, so the primary
    // volume is volume02.
    EXPECT_EQ(names_at(*nsr, ".$media"), "image.iso volume02/");

    MediaPtr ignored = open_media(iso_fixture::unsupported_escape_sequence());
    ASSERT_TRUE(ignored);
    EXPECT_EQ(names_at(*ignored, ".$media"), "image.iso volume01/");
    // The descriptor with the unsupported escape sequence gives no volume, so the root falls back
    // to the primary one.
    EXPECT_EQ(ignored->Root(), node_at(*ignored, ".$media/volume01"));

    // Two sessions, each with a primary volume: the last session's is the root.
    std::vector<u8> image = iso_fixture::good_padded_directory();
    const size_t session = image.size();
    image.insert(image.end(), image.begin(), image.end());
    auto* reader = new MemoryReader(image);
    // Session starts are byte offsets into the image. With more than one session the directory
    // names carry the session number as well, and volume numbers begin again at 01 in each.
    reader->sessions = {0, session};
    Media* raw = nullptr;
    ASSERT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &raw), 0u);
    MediaPtr sessions(raw);
    EXPECT_EQ(names_at(*sessions, ".$media"), "image.iso session01volume01/ session02volume01/");
    EXPECT_EQ(sessions->Root(), node_at(*sessions, ".$media/session02volume01"));
}

// Three sessions: a primary volume and a Joliet one, an enhanced one, a supplementary one
// without escape sequences. Each is told by its descriptor, not by its directory's name.
TEST(VolumeScan, DescribesTheVolumesOfEverySession) {
    std::vector<u8> image = iso_fixture::good_primary_and_joliet();
    std::vector<u64> starts;
    for (const std::vector<u8>& session :
         {iso_fixture::good_version_suffixes(2, 2), iso_fixture::good_version_suffixes(2, 1)}) {
        // Taken before the session is appended, so it is the byte offset at which that session
        // begins.
        starts.push_back(image.size());
        image.insert(image.end(), session.begin(), session.end());
    }
    auto* reader = new MemoryReader(image);
    reader->sessions = {0, starts[0], starts[1]};
    Media* raw = nullptr;
    ASSERT_EQ(IsoFs::OpenMediaOnReader(reader, uintptr_t(-1), uintptr_t(-1), &raw), 0u);
    MediaPtr media(raw);

    const struct {
        const char* directory;
        SeVolumeKind kind;
        std::u16string label;
        const char* created;
    } expected[] = {
        {"session01volume01", SeVolumeKind::iso9660, u"CDROM", "2020-01-02 03:04:05.000"},
        {"session01volume02", SeVolumeKind::joliet, u"Setup Disc", "2022-06-07 07:09:10.110"},
        {"session02volume01", SeVolumeKind::iso9660_1999, u"CDROM", "2020-01-02 03:04:05.000"},
        {"session03volume01", SeVolumeKind::supplementary, u"CDROM", "2020-01-02 03:04:05.000"},
    };
    u32 index = 0;
    for (const auto& e : expected) {
        SeVolumeFacts facts{};
        // The index runs on through all sessions in order and does not restart with each.
        ASSERT_EQ(media->DescribeVolume(index++, &facts), 0u) << e.directory;
        EXPECT_STREQ(facts.directory, e.directory);
        EXPECT_EQ(facts.kind, e.kind) << e.directory;
        // The label is handed over and has to be freed, which `take_label` does; the directory
        // name is only looked at.
        EXPECT_EQ(take_label(*media, facts.label), e.label) << e.directory;
        EXPECT_EQ(time_text(facts.create_time), e.created) << e.directory;
    }
    SeVolumeFacts after{};
    after.directory = "stale";
    // The index is now 4, one past the last volume. The call reports the end and clears the stale
    // directory name instead of leaving it.
    EXPECT_EQ(media->DescribeVolume(index, &after), err::no_more_entries);
    EXPECT_EQ(after.directory, nullptr);
}

}  // namespace
