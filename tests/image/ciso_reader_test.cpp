// The container reader end to end, over files in a fresh folder: round trips of random and real
// disc images in every method, hash kind, block size and layout; the launcher's own layout; one
// table of malformed and unsupported containers; parts that are missing or foreign; closing and
// reopening files; and memory shortage at every allocation.
#include <gtest/gtest.h>

#include <functional>

#include "base/file_ops.h"
#include "image/ciso_reader_internal.h"
#include "image/media_verify.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/reader_test_support.h"
#include "tests/support/failing_new.h"

namespace {

using namespace ciso_test;
using namespace reader_test;

constexpr u32 large_block = 4194304;
constexpr u32 block_sizes[] = {2048, 32768, large_block};
constexpr u8 methods[] = {0, 1, 3};
constexpr u8 hash_kinds[] = {0, 1, 2};

enum class Layout { plain, siblings, executable, cabinet };
constexpr Layout layouts[] = {Layout::plain, Layout::siblings, Layout::executable, Layout::cabinet};
const char* layout_name(Layout layout) {
    switch (layout) {
        case Layout::plain:
            return "plain part file";
        case Layout::siblings:
            return "three part files";
        case Layout::executable:
            return "executable";
        case Layout::cabinet:
            return "cabinet";
    }
    return "?";
}

// Sections of the test executables end where the launcher's do; its signature is 0x5A8 bytes.
constexpr u32 sections_end = 0x3CC00;
constexpr u32 signature_length = 0x5A8;

// Writes the container in `layout` and returns the path a caller opens. Three part files are
// named like the first plus "." and a suffix. In an executable, a SHA-256 container is split:
// its last part in front of the certificate table, part 0 in the second region behind it.
std::u16string place(const TestFolder& folder, const Container& c, const ContainerSettings& s,
                     Layout layout) {
    const u64 blocks_end = c.tables_at;
    switch (layout) {
        case Layout::plain:
            write_file(folder.at("disc.ciso"), cut_parts(c, s, {})[0]);
            return folder.wide("disc.ciso");
        case Layout::siblings: {
            const std::vector<Bytes> parts = cut_parts(
                c, s, {ciso_round_down(blocks_end / 3), ciso_round_down(blocks_end / 3 * 2)});
            write_file(folder.at("disc.ciso"), parts[0]);
            write_file(folder.at("disc.ciso.002"), parts[1]);
            write_file(folder.at("disc.ciso.003"), parts[2]);
            return folder.wide("disc.ciso");
        }
        case Layout::executable:
            if (s.hash_kind == ciso_hash_sha256) {
                const std::vector<Bytes> parts = cut_parts(c, s, {ciso_round_down(blocks_end / 2)});
                write_file(folder.at("setup.exe"),
                           in_executable(parts[1], sections_end, signature_length, parts[0]));
            } else {
                write_file(folder.at("setup.exe"),
                           in_executable(cut_parts(c, s, {})[0], sections_end, signature_length));
            }
            return folder.wide("setup.exe");
        case Layout::cabinet:
            write_file(folder.at("disc.cab"), in_cabinet(cut_parts(c, s, {})[0], 100));
            return folder.wide("disc.cab");
    }
    return {};
}

// Patches across the first block boundary, under another tag (skipped), over the first one,
// and across the image end.
Bytes test_patches(u32 image_size, u32 block_size) {
    Bytes area = patch_entry(block_size - 100, filler(300, 1));
    append(area, patch_entry(7, filler(40, 2), "note"));
    append(area, patch_entry(block_size - 20, filler(10, 3)));
    append(area, patch_entry(image_size - 50, filler(150, 4)));
    return area;
}

// Verifies the image first (so compressed, hashed blocks are left verified only), then reads:
// the whole image and past its end, ranges around every patch and the end, and random ranges
// with a fixed seed, closing the files halfway.
void check_reader(IsoReader& reader, const Bytes& image, const ContainerSettings& s) {
    const u64 size = image.size();
    const Bytes shown = shown_image(image, s.patch_area, s.block_size + 8192);
    EXPECT_EQ(reader.size(), size);
    EXPECT_EQ(reader.sector_size(), 2048u);
    EXPECT_EQ(reader.disc_session_count(), 0u);
    EXPECT_EQ(reader.disc_session_start(0), 0u);
    EXPECT_EQ(media_verify(reader, u32(size / 2048), 2048, nullptr), 0u);

    EXPECT_TRUE(reads_as(reader, shown, 0, u32(size + 1000)));
    EXPECT_TRUE(reads_as(reader, shown, size - 10, 4096));
    EXPECT_TRUE(reads_as(reader, shown, size + 5, 100));
    EXPECT_TRUE(reads_as(reader, shown, 3, 0));
    for (u64 at : {u64(s.block_size - 100), u64(s.block_size - 20), size - 50}) {
        EXPECT_TRUE(reads_as(reader, shown, at - 3, 20));
        EXPECT_TRUE(reads_as(reader, shown, at + 1, 2));
    }
    std::mt19937 random(s.block_size + s.method * 7 + s.hash_kind);
    const int count = s.block_size == large_block ? 16 : 120;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2) reader.close_files();
        const u64 offset = random() % (size + s.block_size);
        const u32 length = random() % 2 ? random() % 4096 : random() % (s.block_size * 5 / 2);
        EXPECT_TRUE(reads_as(reader, shown, offset, length));
    }
}

// `blocks` are the image's blocks as the settings' method stores them.
void round_trip(const Bytes& image, const std::vector<Bytes>& blocks,
                const ContainerSettings& settings, Layout layout) {
    SCOPED_TRACE(testing::Message()
                 << "block size " << settings.block_size << ", method " << int(settings.method)
                 << ", hash kind " << int(settings.hash_kind) << ", " << layout_name(layout));
    const Container c = assemble(blocks, settings);
    TestFolder folder;
    ReaderPtr reader;
    ASSERT_EQ(open_image(place(folder, c, settings, layout), &reader), 0u);
    check_reader(*reader, image, settings);
}

ContainerSettings settings_of(const Bytes& image, u32 block_size, u8 method, u8 hash_kind) {
    ContainerSettings s;
    s.image_size = u32(image.size());
    s.block_size = block_size;
    s.method = method;
    s.hash_kind = hash_kind;
    s.patch_area = test_patches(s.image_size, block_size);
    return s;
}

// More blocks than the cache holds (three of 4 MiB), the last one partly used.
u32 random_image_size(u32 block_size) {
    return block_size == large_block ? 2 * block_size + 0x175001
                                     : 13 * block_size + block_size / 3 + 7;
}

TEST(CisoReaderRoundTrip, RandomImagesInEveryMethodHashKindBlockSizeAndLayout) {
    for (u32 block_size : block_sizes) {
        const Bytes image = disc_image(random_image_size(block_size), block_size, block_size);
        for (u8 method : methods) {
            const std::vector<Bytes> blocks = store_blocks(image, block_size, method);
            for (u8 hash_kind : hash_kinds)
                for (Layout layout : layouts)
                    round_trip(image, blocks, settings_of(image, block_size, method, hash_kind),
                               layout);
        }
    }
}

// genisoimage's output of this project's image/ sources, made by the build.
TEST(CisoReaderRoundTrip, GenisoimageImageInEveryMethodHashKindAndBlockSize) {
    const Bytes image = read_file(KV_GENISOIMAGE_FIXTURE);
    ASSERT_GT(image.size(), 32768u);
    ASSERT_EQ(std::memcmp(image.data() + 32768, "\1CD001\1", 7), 0);
    size_t next_layout = 0;
    for (u32 block_size : block_sizes) {
        for (u8 method : methods) {
            const std::vector<Bytes> blocks = store_blocks(image, block_size, method);
            for (u8 hash_kind : hash_kinds)
                round_trip(image, blocks, settings_of(image, block_size, method, hash_kind),
                           layouts[next_layout++ % std::size(layouts)]);
        }
    }
}

// The image the launcher carries, at its exact offsets: SHA-256, LZMA 0x5D, two 4 MiB blocks
// stored in 0xD6BC0 and 0x40E80 bytes (streams padded with zeros), one 174-byte patch at
// 0x8808 in a 192-byte area, in front of the executable's certificate table.
TEST(CisoReaderLauncherLayout, TheLaunchersImageReadsBack) {
    const Bytes image = disc_image(0x575000, large_block, 5, false);
    ContainerSettings s;
    s.image_size = u32(image.size());
    s.block_size = large_block;
    s.method = ciso_method_lzma;
    s.hash_kind = ciso_hash_sha256;
    s.patch_area = patch_entry(0x8808, filler(174, 4));
    ASSERT_EQ(s.patch_area.size(), 192u);
    const std::vector<Bytes> blocks = store_blocks(image, large_block, 3, {0xD6BC0, 0x40E80});
    const Container c = assemble(blocks, s);
    const Bytes exe = in_executable(cut_parts(c, s, {})[0], sections_end, signature_length);

    EXPECT_EQ(load_le32(exe.data() + 0x3CC00), ciso_magic_part);
    EXPECT_EQ(Bytes(exe.begin() + 0x1546A0, exe.begin() + 0x1546C0), digest(2, blocks[0]));
    EXPECT_EQ(load_le32(exe.data() + 0x1546E0), 0xD6BC0u);
    EXPECT_EQ(load_le32(exe.data() + 0x1546E4), 0x40E80u);
    EXPECT_EQ(load_le64(exe.data() + 0x154700 + 8), 0x8808u);
    EXPECT_EQ(load_le32(exe.data() + 0x1547C0), ciso_magic_media);
    EXPECT_EQ(load_le32(exe.data() + Exe::certificate_directory), 0x154880u);

    TestFolder folder;
    write_file(folder.at("launcher.exe"), exe);
    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("launcher.exe"), &reader), 0u);
    EXPECT_EQ(reader->size(), 0x575000u);
    const Bytes shown = shown_image(image, s.patch_area, 0);
    EXPECT_TRUE(reads_as(*reader, shown, 0, 0x575000));
    EXPECT_TRUE(reads_as(*reader, shown, 0x8800, 200));
}

// --- Malformed and unsupported containers ---------------------------------------------------

using Files = std::vector<std::pair<std::string, Bytes>>;  // the first one is probed

// Deflate, five 2048-byte blocks without zeros, a patch; the image ends inside the last block.
struct Small {
    explicit Small(u8 hash_kind = 0, u8 method = ciso_method_deflate) {
        image = disc_image(4 * 2048 + 1000, 2048, 3, false);
        settings = settings_of(image, 2048, method, hash_kind);
        c = encode(image, settings);
    }
    Files plain(const Bytes& trailer = {}) const {
        return {{"disc.ciso", cut_parts(c, settings, {}, trailer)[0]}};
    }
    // Changes a media record byte (or the little-endian value of `size` bytes) and reseals it.
    Small& media(u32 at, u64 value, u32 size = 1) {
        for (u32 i = 0; i < size; ++i) c.media[at + i] = u8(value >> 8 * i);
        seal(c.media);
        return *this;
    }
    // The stream offset of the patch area.
    size_t patch_area_at() const { return c.stream.size() - settings.patch_area.size(); }

    Bytes image;
    ContainerSettings settings;
    Container c;
};

// Rewrites a part record field of a file (the record at `record`) and reseals it.
Bytes edit_part(Bytes file, size_t record, u32 at, u64 value, u32 size = 1) {
    for (u32 i = 0; i < size; ++i) file[record + at + i] = u8(value >> 8 * i);
    put32(file, record + 4, crc32(0, file.data() + record + 8, 88));
    return file;
}

enum class Stage { probe, open, read };
const char* stage_name(Stage stage) {
    return stage == Stage::probe ? "probe" : stage == Stage::open ? "open" : "read";
}

struct Outcome {
    Stage stage;
    err_t code;
    bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << stage_name(o.stage) << " " << o.code;
}

// Probes the first file with the container probe alone (the registry would hide its codes),
// opens, and reads the whole image: where it failed, with what.
Outcome run_case(const Files& files) {
    TestFolder folder;
    for (const auto& [name, bytes] : files) write_file(folder.at(name), bytes);
    const std::u16string path = folder.wide(files[0].first);
    const Bytes& first = files[0].second;
    const Bytes header(first.begin(), first.begin() + std::min<size_t>(first.size(), 65536));
    kv_handle_t file = handle_invalid;
    EXPECT_EQ(file_open(&file, path.c_str(), open_flag::read), 0u);
    IsoReader* probed = nullptr;
    err_t e = ciso_reader_probe(&probed, path.c_str(), file, header.data(), u32(header.size()));
    handle_close(file);
    if (e != 0) {
        EXPECT_EQ(probed, nullptr);
        return {Stage::probe, e};
    }
    ReaderPtr reader(probed);
    if ((e = reader->open(nullptr)) != 0) return {Stage::open, e};
    Bytes all(reader->size());
    return {Stage::read, reader->read(0, all.data(), u32(all.size()))};
}

Bytes with_byte(Bytes b, size_t at, u8 value) {
    b[at] = value;
    return b;
}
Bytes with_u32(Bytes b, size_t at, u32 value) {
    put32(b, at, value);
    return b;
}

Files one(const Bytes& file) { return {{"disc.ciso", file}}; }

// Extension records behind the media record, and the locator that finds it there.
Bytes behind_media(Bytes records) {
    append(records, locator(make_id(1), records.size() + 64));
    return records;
}

// The files of a container split in two parts beside each other.
Files two_parts(const Small& s, i64 stream_offset_shift) {
    const std::vector<Bytes> parts = cut_parts(s.c, s.settings, {s.c.block_starts[2]});
    return {
        {"disc.ciso", parts[0]},
        {"disc.ciso.1", edit_part(parts[1], 0, 48, s.c.block_starts[2] + stream_offset_shift, 8)}};
}

// An executable whose region holds part 1 of 2 with the media record, part 0 behind its
// certificate table.
Files split_executable(const Small& s) {
    const std::vector<Bytes> parts = cut_parts(s.c, s.settings, {s.c.block_starts[2]});
    return {{"setup.exe", in_executable(parts[1], sections_end, signature_length, parts[0])}};
}

TEST(CisoReaderRejects, MalformedAndUnsupportedContainers) {
    const Small good;
    const Bytes part = good.plain()[0].second;
    const size_t media_at = part.size() - 192;
    const size_t stream_at = 96;
    const size_t sizes_at = stream_at + good.c.tables_at;  // hash kind 0: the block size table
    const u32 first_size = load_le32(&part[sizes_at]);
    const size_t patches_at = stream_at + good.patch_area_at();
    const struct {
        const char* what;
        std::function<Files()> files;
        Outcome expected;
    } cases[] = {
        {"the good container", [&] { return good.plain(); }, {Stage::read, 0}},
        // The probe.
        {"part record with a wrong magic",
         [&] { return one(with_byte(part, 0, 'C')); },
         {Stage::probe, 11}},
        {"part record with a wrong CRC",
         [&] { return one(with_byte(part, 20, part[20] ^ 1)); },
         {Stage::probe, 11}},
        {"part record of format version 0",
         [&] { return one(edit_part(part, 0, 8, 0)); },
         {Stage::probe, 1305}},
        {"part record of compatible version 2",
         [&] { return one(edit_part(part, 0, 9, 2)); },
         {Stage::probe, 1305}},
        {"part record of image type \"ISO\"",
         [&] { return one(edit_part(part, 0, 11, 0x4F5349, 3)); },
         {Stage::probe, 1305}},
        {"plain part file of part index 1",
         [&] { return one(edit_part(part, 0, 56, 1, 4)); },
         {Stage::probe, 38}},
        {"file shorter than a part record",
         [&] { return one(Bytes(part.begin(), part.begin() + 64)); },
         {Stage::probe, 38}},
        // Parts and the media record.
        {"plain part file whose size is no multiple of 32",
         [&] {
             Bytes b = part;
             b.resize(b.size() + 5);
             return one(b);
         },
         {Stage::open, 38}},
        {"no media record",
         [&] { return one(Bytes(part.begin(), part.end() - 192)); },
         {Stage::open, 38}},
        {"media record with a wrong CRC",
         [&] { return one(with_byte(part, media_at + 100, 1)); },
         {Stage::open, 38}},
        {"media record of another container",
         [&] { return Small(good).media(16, 0x99).plain(); },
         {Stage::open, 38}},
        {"media record of compatible version 2",
         [&] { return Small(good).media(9, 2).plain(); },
         {Stage::open, 38}},
        {"a part that does not continue the stream",
         [&] { return two_parts(good, 32); },
         {Stage::open, 11}},
        {"a part that overlaps the one before",
         [&] { return two_parts(good, -32); },
         {Stage::open, 11}},
        {"executable whose region lacks the media record",
         [&] {
             const std::vector<Bytes> parts =
                 cut_parts(good.c, good.settings, {good.c.block_starts[2]});
             return Files{{"setup.exe", in_executable(parts[0], sections_end, signature_length)},
                          {"setup.exe.1", parts[1]}};
         },
         {Stage::open, 11}},
        {"part behind the signature without hashes",
         [&] { return split_executable(good); },
         {Stage::open, 11}},
        {"part behind the signature with CRC-32 hashes",
         [&] { return split_executable(Small(1)); },
         {Stage::open, 11}},
        // Kinds and geometry.
        {"hash kind 3", [&] { return Small(good).media(32, 3).plain(); }, {Stage::open, 1305}},
        {"encrypted", [&] { return Small(good).media(33, 1).plain(); }, {Stage::open, 1305}},
        {"compression method 2",
         [&] { return Small(good).media(84, 2).plain(); },
         {Stage::open, 1305}},
        {"block size 2047",
         [&] { return Small(good).media(72, 2047, 4).plain(); },
         {Stage::open, 11}},
        {"block size 0x400020",
         [&] { return Small(good).media(72, 0x400020, 4).plain(); },
         {Stage::open, 11}},
        {"last block size 0",
         [&] { return Small(good).media(76, 0, 4).plain(); },
         {Stage::open, 11}},
        {"last block size above the block size",
         [&] { return Small(good).media(76, 2049, 4).plain(); },
         {Stage::open, 11}},
        {"patch area size 40",
         [&] { return Small(good).media(80, 40, 4).plain(); },
         {Stage::open, 11}},
        {"block count 0", [&] { return Small(good).media(64, 0, 8).plain(); }, {Stage::open, 11}},
        {"block count 0xFFFFFFFF",
         [&] { return Small(good).media(64, 0xFFFFFFFF, 8).plain(); },
         {Stage::open, 1305}},
        {"block count with a high word",
         [&] { return Small(good).media(64, u64(1) << 32 | 5, 8).plain(); },
         {Stage::open, 1305}},
        {"hash table beyond 32 bits",
         [&] { return Small(good).media(32, 2).media(64, 0x8000000, 8).plain(); },
         {Stage::open, 1305}},
        {"index tables longer than the data stream",
         [&] { return Small(good).media(80, 0x7FFFFFE0, 4).plain(); },
         {Stage::open, 11}},
        {"LZMA properties liblzma cannot decode (lc 4, lp 1)",
         [&] { return Small(0, ciso_method_lzma).media(85, 4 + 9 * 1).plain(); },
         {Stage::open, 11}},
        // Index tables.
        {"SHA-256 index hash over a changed hash table",
         [&] {
             Small s(2);
             s.c.stream[s.c.tables_at] ^= 1;
             return s.plain();
         },
         {Stage::open, 11}},
        {"CRC-32 index hash over a changed patch area",
         [&] {
             Small s(1);
             s.c.stream[s.patch_area_at() + 20] ^= 1;
             return s.plain();
         },
         {Stage::open, 11}},
        {"stored block size no multiple of 32",
         [&] { return one(with_u32(part, sizes_at, first_size + 1)); },
         {Stage::open, 11}},
        {"stored block size above the block size",
         [&] { return one(with_u32(part, sizes_at, 2080)); },
         {Stage::open, 11}},
        {"stored block sizes that do not add up",
         [&] { return one(with_u32(part, sizes_at, first_size - 32)); },
         {Stage::open, 11}},
        {"patch running past the patch area",
         [&] { return one(with_u32(part, patches_at + 4, 0x1000)); },
         {Stage::open, 11}},
        {"patch whose end overflows 64 bits",
         [&] {
             Bytes b = part;
             put64(b, patches_at + 8, ~u64(0) - 100);
             return one(b);
         },
         {Stage::open, 11}},
        // Extension records between the media record and the locator.
        {"extension record with a wrong magic",
         [&] { return good.plain(behind_media(with_byte(extension_record(64, 5), 0, 'X'))); },
         {Stage::open, 11}},
        {"extension record size no multiple of 32",
         [&] { return good.plain(behind_media(with_u32(extension_record(64, 5), 8, 40))); },
         {Stage::open, 11}},
        {"extension record running past the region end",
         [&] { return good.plain(behind_media(with_u32(extension_record(64, 5), 8, 160))); },
         {Stage::open, 11}},
        // Blocks.
        {"block whose SHA-256 hash does not match",
         [&] {
             Small s(2);
             s.c.stream[s.c.block_starts[3] + 5] ^= 1;
             return s.plain();
         },
         {Stage::read, 11}},
        {"corrupt deflate block",
         [&] { return one(with_byte(part, stream_at + good.c.block_starts[1], 7)); },
         {Stage::read, 11}},
        {"stored blocks beyond the stored data",
         [&] { return Small(0, ciso_method_stored).media(64, 6, 8).plain(); },
         {Stage::read, 38}},
    };
    for (const auto& c : cases) EXPECT_EQ(run_case(c.files()), c.expected) << c.what;
}

// Extension records of other types and a locator behind the media record are walked and
// accepted; with the locator the media record need not end the region.
TEST(CisoReaderExtensions, RecordsAndLocatorBehindTheMediaRecord) {
    Bytes records = extension_record(96, 2);
    append(records, extension_record(128, 7));
    EXPECT_EQ(run_case(Small().plain(behind_media(records))), (Outcome{Stage::read, 0}));
}

// --- Parts ------------------------------------------------------------------------------------

// Three parts of twelve blocks, four blocks each; CRC-32 hashes.
struct ThreeParts {
    ThreeParts() {
        image = disc_image(12 * 2048, 2048, 11, false);
        settings = settings_of(image, 2048, ciso_method_deflate, ciso_hash_crc32);
        c = encode(image, settings);
        parts = cut_parts(c, settings, {c.block_starts[4], c.block_starts[8]});
        shown = shown_image(image, settings.patch_area, 0);
    }
    // disc.ciso, disc.ciso.2 and disc.ciso.3.
    void write_to(TestFolder& folder) const {
        write_file(folder.at("disc.ciso"), parts[0]);
        write_file(folder.at("disc.ciso.2"), parts[1]);
        write_file(folder.at("disc.ciso.3"), parts[2]);
    }
    Bytes image;
    ContainerSettings settings;
    Container c;
    std::vector<Bytes> parts;
    Bytes shown;
};

TEST(CisoReaderParts, MissingPartFailsOnlyTheReadsThatReachIt) {
    const ThreeParts t;
    ContainerSettings foreign = t.settings;
    foreign.set_id = make_id(9);
    TestFolder folder;
    write_file(folder.at("disc.ciso"), t.parts[0]);
    write_file(folder.at("disc.ciso.3"), t.parts[2]);
    // Part 1 of another set of the same media: skipped.
    write_file(folder.at("disc.ciso.2"), cut_parts(t.c, foreign, {t.c.block_starts[4]})[1]);
    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
    for (u32 block = 0; block < 12; ++block) {
        Bytes data(2048);
        if (block >= 4 && block < 8)
            EXPECT_EQ(reader->read(block * 2048, data.data(), 2048), 38u) << block;
        else
            EXPECT_TRUE(reads_as(*reader, t.shown, block * 2048, 2048)) << block;
    }
    EXPECT_EQ(media_verify(*reader, 12, 2048, nullptr), 38u);
}

// The sibling search completes the container; a second part 0 beside it (here with damaged
// data) is listed but skipped, since its slot is filled.
TEST(CisoReaderParts, SiblingSearchFillsEachSlotOnce) {
    const ThreeParts t;
    TestFolder folder;
    write_file(folder.at("disc.ciso"), t.parts[0]);
    write_file(folder.at("disc.ciso.b"), t.parts[1]);
    write_file(folder.at("disc.ciso.c"), t.parts[2]);
    write_file(folder.at("disc.ciso.a"), with_byte(t.parts[0], 200, t.parts[0][200] ^ 1));
    folder.make_directories("disc.ciso.d");
    write_file(folder.at("disc.cisox"), t.parts[1]);  // not named like the first plus "."
    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
    EXPECT_TRUE(reads_as(*reader, t.shown, 0, u32(t.image.size())));
}

// A part found neither beside the probed file nor in it: open succeeds only with the media
// record; without the last part there is none.
TEST(CisoReaderParts, WithoutTheLastPartThereIsNoMediaRecord) {
    const ThreeParts t;
    TestFolder folder;
    write_file(folder.at("disc.ciso"), t.parts[0]);
    write_file(folder.at("disc.ciso.2"), t.parts[1]);
    ReaderPtr reader;
    EXPECT_EQ(open_image(folder.wide("disc.ciso"), &reader), 38u);
}

// A split program signed after bundling: the index in the executable's region, in front of the
// certificate table, and the blocks in plain siblings, which the region's SHA-256 hashes vouch
// for. What the sibling search keeps out beside any other container it keeps out here too.
TEST(CisoReaderParts, SignedProgramWithPlainSiblings) {
    const auto program = [](const Small& s, const std::function<Bytes(const Bytes&)>& middle,
                            const char* middle_name = "setup.exe.001") {
        const std::vector<Bytes> parts =
            cut_parts(s.c, s.settings, {s.c.block_starts[2], s.c.block_starts[4]});
        return Files{{"setup.exe", in_executable(parts[2], sections_end, signature_length)},
                     {"setup.exe.000", parts[0]},
                     {middle_name, middle(parts[1])}};
    };
    const auto same = [](const Bytes& part) { return part; };
    const Small good(ciso_hash_sha256);
    // Part 1 as another container writes it: another set of the same media, or a stale part
    // of an earlier program whose identifiers differ.
    const auto written_as = [&](CisoId media_id, CisoId set_id) {
        ContainerSettings other = good.settings;
        other.media_id = media_id;
        other.set_id = set_id;
        return [&good, other](const Bytes&) {
            return cut_parts(good.c, other, {good.c.block_starts[2], good.c.block_starts[4]})[1];
        };
    };
    const auto cut_by = [](size_t bytes) {
        return [bytes](const Bytes& part) { return Bytes(part.begin(), part.end() - bytes); };
    };
    const struct {
        const char* what;
        Files files;
        Outcome expected;
    } cases[] = {
        {"the signed program", program(good, same), {Stage::read, 0}},
        {"a sibling under another suffix",
         program(good, same, "setup.exe.disk2"),
         {Stage::read, 0}},
        {"part 1 of another set",
         program(good, written_as(make_id(1), make_id(9))),
         {Stage::read, 38}},
        {"part 1 of an earlier program",
         program(good, written_as(make_id(7), make_id(8))),
         {Stage::read, 38}},
        {"part 1 cut by 32 bytes", program(good, cut_by(32)), {Stage::open, 11}},
        {"part 1 cut by 5 bytes", program(good, cut_by(5)), {Stage::read, 38}},
        {"part 1 with a changed byte",
         program(good, [](const Bytes& part) { return with_byte(part, 200, part[200] ^ 1); }),
         {Stage::read, 11}},
        {"CRC-32 hashes", program(Small(ciso_hash_crc32), same), {Stage::open, 11}},
        {"no hashes", program(Small(), same), {Stage::open, 11}},
    };
    for (const auto& c : cases) EXPECT_EQ(run_case(c.files), c.expected) << c.what;
}

// After close_files every part is reopened by path when a read needs it; blocks already in the
// cache need no file at all.
TEST(CisoReaderFiles, CloseFilesReopensLazily) {
    const ThreeParts t;
    TestFolder folder;
    t.write_to(folder);
    ReaderPtr reader;
    ASSERT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
    EXPECT_TRUE(reads_as(*reader, t.shown, 0, 2048));
    reader->close_files();
    EXPECT_TRUE(reads_as(*reader, t.shown, 10 * 2048, 2048));
    reader->close_files();
    for (const char* name : {"disc.ciso", "disc.ciso.2", "disc.ciso.3"})
        std::filesystem::remove(folder.at(name));
    EXPECT_TRUE(reads_as(*reader, t.shown, 100, 1000));
    Bytes data(2048);
    EXPECT_EQ(reader->read(5 * 2048, data.data(), 2048), err::file_not_found);
}

// A program may have its readers keep more decoded blocks than the six of the launcher: all
// twelve blocks then read again without their files.
TEST(CisoReaderFiles, MoreCacheNodesKeepMoreBlocks) {
    const ThreeParts t;
    TestFolder folder;
    t.write_to(folder);
    for (const u32 nodes : {0u, 12u}) {
        ciso_set_cache_nodes(nodes);
        ReaderPtr reader;
        ASSERT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
        ciso_set_cache_nodes(ciso_cache_node_count);
        for (u32 block = 0; block < 12; ++block)
            ASSERT_TRUE(reads_as(*reader, t.shown, block * 2048, 2048));
        reader->close_files();
        // Parts that cannot be opened: a read that needs its file fails. Block 4, the second
        // part's first, has left six nodes by now.
        for (const char* name : {"disc.ciso.2", "disc.ciso.3"})
            std::filesystem::rename(folder.at(name), folder.at(std::string(name) + ".away"));
        Bytes data(2048);
        const err_t again = reader->read(4 * 2048, data.data(), 2048);
        EXPECT_EQ(again, nodes == 12 ? err::success : err::file_not_found) << nodes;
        if (nodes == 12) {
            EXPECT_TRUE(reads_as(*reader, t.shown, 0, 12 * 2048));
        }
        for (const char* name : {"disc.ciso.2", "disc.ciso.3"})
            std::filesystem::rename(folder.at(std::string(name) + ".away"), folder.at(name));
    }
}

// --- Memory -----------------------------------------------------------------------------------

TEST(CisoReaderMemory, EveryAllocationFailureIsOutOfMemory) {
    const Bytes image = disc_image(12 * 2048, 2048, 11);
    const ContainerSettings settings = settings_of(image, 2048, ciso_method_lzma, ciso_hash_sha256);
    const Container c = encode(image, settings);
    const std::vector<Bytes> parts = cut_parts(c, settings, {c.block_starts[6]});
    TestFolder folder;
    write_file(folder.at("disc.ciso"), parts[0]);
    write_file(folder.at("disc.ciso.1"), parts[1]);
    const std::u16string path = folder.wide("disc.ciso");
    const Bytes header(parts[0].begin(),
                       parts[0].begin() + std::min<size_t>(parts[0].size(), 65536));
    const Bytes shown = shown_image(image, settings.patch_area, 0);
    kv_handle_t file = handle_invalid;
    ASSERT_EQ(file_open(&file, path.c_str(), open_flag::read), 0u);
    const u32 allocations = fail_each_allocation([&] {
        IsoReader* probed = nullptr;
        err_t e = ciso_reader_probe(&probed, path.c_str(), file, header.data(), u32(header.size()));
        if (e != 0) {
            EXPECT_EQ(e, err::out_of_memory);
            return false;
        }
        ReaderPtr reader(probed);
        e = reader->open(nullptr);
        if (e != 0) {
            EXPECT_EQ(e, err::out_of_memory);
            return false;
        }
        return bool(reads_as(*reader, shown, 0, u32(image.size())));
    });
    handle_close(file);
    EXPECT_GE(allocations, 13u);  // reader, parts, codecs, tables, patches, scratch, six nodes
    EXPECT_LT(allocations, failing_new_attempts);
}

}  // namespace
