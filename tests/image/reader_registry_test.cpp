// The reader registry and raw images: the order the probes run in, which probe takes which
// file, the header the registry reads, and the raw-image reader itself.
#include "image/reader_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/iso_dd.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/reader_test_support.h"

namespace {

using namespace ciso_test;
using namespace reader_test;

// Probes of this test program that record their calls and never accept a file: two before the
// built-in ones and two after them, registered in this order.
std::vector<int> probe_calls;

template <int id>
err_t recording_probe(IsoReader** out, const char16_t*, kv_handle_t, const u8*, u32) {
    *out = nullptr;
    probe_calls.push_back(id);
    return err::bad_format;
}

IsoProbeEntry early_first, early_second, late_first, late_second;
struct TestProbes {
    TestProbes() {
        iso_register_probe(&late_first, 1, 0, recording_probe<3>);
        iso_register_probe(&early_first, -1, 0, recording_probe<1>);
        iso_register_probe(&late_second, 1, 0, recording_probe<4>);
        iso_register_probe(&early_second, -1, 0, recording_probe<2>);
    }
} test_probes;

constexpr u32 descriptor_at = 32768;

// A raw image of `size` bytes with `identifier` (7 bytes) at the start of sector 16.
Bytes raw_image(size_t size, const char* identifier) {
    Bytes image = filler(size, 3);
    std::copy_n(identifier, 7, image.begin() + descriptor_at);
    return image;
}

// A plain container of stored blocks without hashes: its data stream is its image, so a
// volume descriptor planted in the image lies in the file too.
Bytes plain_container(const Bytes& image, u32 block_size = 32768) {
    ContainerSettings s;
    s.image_size = u32(image.size());
    s.block_size = block_size;
    return cut_parts(encode(image, s), s, {})[0];
}

TEST(ReaderRegistry, ProbesRunInPriorityOrderLatestFirstAmongEquals) {
    TestFolder folder;
    write_file(folder.at("garbage"), filler(200000, 1));
    probe_calls.clear();
    ReaderPtr reader;
    EXPECT_EQ(open_image(folder.wide("garbage"), &reader), err::bad_format);
    EXPECT_EQ(probe_calls, (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(iso_probe_header_length(), iso_dd_header_length);
}

TEST(ReaderRegistry, RawImagesBeforeContainers) {
    TestFolder folder;
    const Bytes disc = disc_image(40 * 2048, 2048, 4);
    Bytes iso = disc;
    std::copy_n("\1CD001\1", 7, iso.begin() + descriptor_at);
    // A container whose data stream carries a primary volume descriptor at file offset 32768
    // is taken as a raw image: that probe runs first.
    Bytes both = plain_container(disc);
    std::copy_n("\1CD001\1", 7, both.begin() + descriptor_at);
    const Bytes container = plain_container(iso);  // the descriptor at file offset 32768 + 96
    write_file(folder.at("both"), both);
    write_file(folder.at("container"), container);

    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("both"), &reader), 0u);
    EXPECT_EQ(reader->size(), both.size()) << "the raw-image reader took it";
    ASSERT_EQ(open_image(folder.wide("container"), &reader), 0u);
    EXPECT_EQ(reader->size(), iso.size()) << "the container reader took it";
    EXPECT_TRUE(reads_as(*reader, iso, 0, u32(iso.size())));
}

TEST(ReaderRegistry, RawImageDescriptors) {
    const struct {
        const char* identifier;
        err_t expected;
    } cases[] = {
        {"\1CD001\1", 0},
        {"\0BEA01\1", 0},
        {"\0NSR02\1", 0},
        {"\0NSR03\1", 0},
        {"\1CD001\2", err::bad_format},
        {"\0CD001\1", err::bad_format},
        {"\0NSR01\1", err::bad_format},
        {"\0TEA01\1", err::bad_format},
    };
    TestFolder folder;
    for (const auto& c : cases) {
        const Bytes image = raw_image(40000, c.identifier);
        write_file(folder.at("image"), image);
        ReaderPtr reader;
        EXPECT_EQ(open_image(folder.wide("image"), &reader), c.expected) << c.identifier + 1;
        if (c.expected == 0) {
            EXPECT_EQ(reader->size(), image.size());
        }
    }
}

// 32774 bytes are one short of the descriptor: the raw-image probe says 38 and the container
// probe gets the file. Here it is an executable carrying a container in front of its signature,
// with bytes of its own behind that.
TEST(ReaderRegistry, TooShortForTheRawProbeGoesToTheContainerProbe) {
    const Bytes image = disc_image(4096, 2048, 9);
    Bytes exe = in_executable(plain_container(image, 2048), 0x400, 0x100);
    ASSERT_LT(exe.size(), 32774u);
    exe.resize(32774, 0x5A);
    TestFolder folder;
    write_file(folder.at("setup.exe"), exe);
    const std::u16string path = folder.wide("setup.exe");

    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, path.c_str(), open_flag::read), 0u);
    IsoReader* raw = reinterpret_cast<IsoReader*>(1);
    EXPECT_EQ(iso_dd_probe(&raw, path.c_str(), file, exe.data(), u32(exe.size())),
              err::end_of_data);
    EXPECT_EQ(raw, nullptr);
    handle_close(file);

    ReaderPtr reader;
    ASSERT_EQ(open_image(path, &reader), 0u);
    EXPECT_EQ(reader->size(), image.size());
    EXPECT_TRUE(reads_as(*reader, image, 0, 4096));
}

// A header of the registry's length is the probes' view of the file; a shorter one is
// replaced by the file's own first bytes.
TEST(ReaderRegistry, CallersHeaderUsedWhenLongEnough) {
    const u32 length = iso_probe_header_length();
    TestFolder folder;
    const Bytes iso = raw_image(length + 4096, "\1CD001\1");
    const Bytes garbage = filler(length + 4096, 2);
    write_file(folder.at("iso"), iso);
    write_file(folder.at("garbage"), garbage);
    const struct {
        const char* what;
        const char* file;
        const Bytes& header;
        u32 header_length;
        err_t expected;
    } cases[] = {
        {"a long header is used as it is", "garbage", iso, length, 0},
        {"a long header is used as it is", "iso", garbage, length, err::bad_format},
        {"a short header is replaced", "garbage", iso, length - 1, err::bad_format},
        {"a short header is replaced", "iso", garbage, length - 1, 0},
        {"no header", "iso", garbage, 0, 0},
    };
    for (const auto& c : cases) {
        IsoReader* reader = nullptr;
        const err_t e = iso_open_image(&reader, folder.wide(c.file).c_str(), handle_invalid,
                                       c.header.data(), c.header_length);
        EXPECT_EQ(e, c.expected) << c.what << ": " << c.file;
        if (reader) reader->destroy();
    }
}

TEST(ReaderRegistry, FileErrorsPassThrough) {
    TestFolder folder;
    IsoReader* reader = reinterpret_cast<IsoReader*>(1);
    EXPECT_EQ(iso_open_image(&reader, folder.wide("absent").c_str(), handle_invalid, nullptr, 0),
              err::file_not_found);
    EXPECT_EQ(reader, nullptr);
}

// The raw-image reader: reads are the file's bytes; a read without destination checks nothing;
// a short read is 38; the file is reopened by path after close_files.
TEST(IsoDd, ReadsTheFileItself) {
    TestFolder folder;
    const Bytes iso = raw_image(50000, "\0BEA01\1");
    write_file(folder.at("disc.iso"), iso);
    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("disc.iso"), &reader), 0u);
    EXPECT_EQ(reader->sector_size(), 2048u);
    EXPECT_EQ(reader->size(), 50000u);
    EXPECT_EQ(reader->disc_session_count(), 0u);
    EXPECT_EQ(reader->disc_session_start(0), 0u);
    EXPECT_TRUE(reads_as(*reader, iso, 0, 50000));
    EXPECT_TRUE(reads_as(*reader, iso, 32760, 20));
    Bytes data(100);
    EXPECT_EQ(reader->read(49950, data.data(), 100), err::end_of_data);
    EXPECT_EQ(reader->read(1000000, nullptr, 100), 0u);
    reader->close_files();
    EXPECT_TRUE(reads_as(*reader, iso, 40000, 10000));
    reader->close_files();
    std::filesystem::remove(folder.at("disc.iso"));
    EXPECT_EQ(reader->read(0, data.data(), 100), err::file_not_found);
}

}  // namespace
