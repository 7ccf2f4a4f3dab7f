// Layouts of the container writer: split parts, executable and cabinet hosts with their second
// regions, the launcher's own layout, and the failures of sources and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/ciso_writer.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/ciso_writer_test_support.h"
#include "tests/support/failing_new.h"

namespace {

using namespace ciso_writer_test;
using ciso_test::Exe;

CisoWriteOptions in_executable(CisoWriteOptions o, const Bytes& stub) {
    o.host = CisoHostKind::executable;
    o.stub = stub.data();
    o.stub_size = u32(stub.size());
    return o;
}

// A stub whose certificate table holds one entry of `length` bytes.
Bytes signed_stub(u32 sections_end, u32 length = 0x100) {
    Bytes stub = Exe::build(sections_end);
    Exe::sign(stub, {{length}});
    return stub;
}

u32 load32(const Bytes& b, u64 at) { return load_le32(b.data() + at); }

TEST(CisoWriterLayout, PlainPartsSplitAnywhere) {
    // Stored blocks of 2048 bytes in parts of 3008: every part boundary falls inside a block.
    // The tail is 6 * 32 + 192 = 384 bytes: the last part takes it when it has room, or a part
    // of its own follows.
    const Bytes image = zero_run_image(20 * 2048, 2048, 3);
    struct Row {
        const char* shows;
        u64 image_size;
        u32 parts;
        u64 last_data;  // the last part's stream bytes
    };
    // Parts hold 3008 - 96 = 2912 data bytes. 20 blocks: 14 full parts, then 192 block bytes
    // and the tail of 640 + 192 bytes. 17 blocks: 11 full parts, then 2784 block bytes, with
    // only 128 bytes left for a tail of 544 + 192.
    const Row rows[] = {
        {"the tail in the last part", 20 * 2048, 15, 192 + 640},
        {"the tail in a part of its own", 16 * 2048 + 1400, 13, 544},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        CisoWriteOptions o = options_with(ciso_method_stored, ciso_hash_sha256, 2048);
        o.part_size = 3008;
        MemoryOutputs files;
        const Bytes part_of(image.begin(), image.begin() + row.image_size);
        const Decoded d = round_trip(o, part_of, &files);
        ASSERT_EQ(d.parts.size(), row.parts);
        EXPECT_EQ(d.region.start, 0u);
        for (u32 i = 0; i < row.parts; ++i) {
            EXPECT_EQ(d.parts[i].file, i == 0 ? ciso_first_file : i) << i;
            EXPECT_EQ(d.parts[i].record_at, 0u) << i;
            const u64 size = files.files.at(d.parts[i].file).bytes.size();
            if (i + 2 < row.parts) {
                EXPECT_EQ(size, 3008u) << i;
            } else {
                EXPECT_LE(size, 3008u) << i;
            }
        }
        EXPECT_EQ(d.parts.back().data_length, row.last_data);
    }
}

void expect_region(const CisoHostRegion& r, u64 start, u64 end, u64 second) {
    EXPECT_EQ(r.start, start);
    EXPECT_EQ(r.end, end);
    EXPECT_EQ(r.second_start, second);
}

bool same_bytes(const Bytes& a, u64 a_at, const Bytes& b, u64 b_at, u64 length) {
    return a.size() >= a_at + length && b.size() >= b_at + length &&
           std::memcmp(a.data() + a_at, b.data() + b_at, length) == 0;
}

TEST(CisoWriterLayout, ExecutableHostBehindTheSections) {
    // The sections end off the grain; the part starts at the next multiple of 32, in place of
    // what followed the sections in the stub (an old container, say).
    Bytes stub = Exe::build(0x410);
    stub.resize(0x500, 0xEE);
    MemoryOutputs files;
    const Decoded d =
        round_trip(in_executable(options_with(ciso_method_lzma, ciso_hash_crc32, 2048), stub),
                   zero_run_image(7 * 2048, 2048, 1), &files);
    const Bytes& exe = files.first();
    expect_region(d.region, 0x420, 0, 0);
    ASSERT_EQ(d.parts.size(), 1u);
    EXPECT_EQ(d.parts[0].record_at, 0x420u);
    EXPECT_TRUE(same_bytes(exe, 0, stub, 0, 0x420));
    EXPECT_EQ(d.media_end, exe.size());
}

TEST(CisoWriterLayout, TheCertificateTableMovesBehindThePart) {
    const Bytes stub = signed_stub(0x400);
    MemoryOutputs files;
    const Decoded d =
        round_trip(in_executable(options_with(ciso_method_deflate, ciso_hash_none, 2048), stub),
                   zero_run_image(7 * 2048, 2048, 1), &files);
    const Bytes& exe = files.first();
    const u64 table = d.media_end;
    // The region ends at the table; the second region would start behind its one entry.
    expect_region(d.region, 0x400, table, ciso_round_up(table + 0x100 + 8));
    EXPECT_EQ(load32(exe, Exe::certificate_directory), table);
    EXPECT_EQ(load32(exe, Exe::certificate_directory + 4), 0x100u);
    EXPECT_TRUE(same_bytes(exe, table, stub, 0x400, 0x100));
    EXPECT_EQ(exe.size(), table + 0x100);
    EXPECT_TRUE(same_bytes(exe, 0, stub, 0, Exe::certificate_directory));
}

TEST(CisoWriterLayout, PartZeroInTheSecondRegion) {
    // The executable's region holds the last part, the index alone; part 0 with the blocks
    // follows the certificate table, trusted through the SHA-256 hashes in the region. With a
    // part size, the parts between go to siblings.
    const Bytes stub = signed_stub(0x400, 0x104);
    const Bytes image = zero_run_image(30 * 2048, 2048, 8);
    for (u64 part_size : {u64(0), u64(8192)}) {
        SCOPED_TRACE(part_size);
        CisoWriteOptions o =
            in_executable(options_with(ciso_method_lzma, ciso_hash_sha256, 2048), stub);
        o.second_region = true;
        o.part_size = part_size;
        MemoryOutputs files;
        const Decoded d = round_trip(o, image, &files);
        const u64 front_end = d.media_end;
        // The table's 0x104 bytes, rounded up to 8, then 8 bytes and the grain.
        const u64 second = ciso_round_up(front_end + 0x108 + 8);
        expect_region(d.region, 0x400, front_end, second);
        ASSERT_GE(d.parts.size(), 2u);
        EXPECT_EQ(d.parts[0].file, ciso_first_file);
        EXPECT_EQ(d.parts[0].record_at, second);
        EXPECT_EQ(d.parts.back().file, ciso_first_file);
        EXPECT_EQ(d.parts.back().record_at, 0x400u);
        EXPECT_EQ(d.parts.back().data_length, ciso_tables_size(d.geometry));
        EXPECT_EQ(files.files.size(), d.parts.size() - 1);
        EXPECT_EQ(d.parts.size() > 2, part_size != 0);
        for (size_t i = 1; i + 1 < d.parts.size(); ++i) EXPECT_EQ(d.parts[i].file, i);
    }
}

TEST(CisoWriterLayout, ExecutableHostWithSiblings) {
    // The siblings hold the blocks, named by their parts' indices; the executable the tail.
    const Bytes image = zero_run_image(30 * 2048, 2048, 8);
    const Bytes stubs[] = {Exe::build(0x400), signed_stub(0x400)};
    for (const Bytes& stub : stubs) {
        CisoWriteOptions o =
            in_executable(options_with(ciso_method_deflate, ciso_hash_sha256, 2048), stub);
        o.part_size = 4096;
        MemoryOutputs files;
        const Decoded d = round_trip(o, image, &files);
        ASSERT_GT(d.parts.size(), 2u);
        for (size_t i = 0; i + 1 < d.parts.size(); ++i) EXPECT_EQ(d.parts[i].file, i);
        EXPECT_EQ(d.parts.back().file, ciso_first_file);
        EXPECT_EQ(d.parts.back().record_at, 0x400u);
        EXPECT_EQ(d.region.end, stub.size() > 0x400 ? d.media_end : 0);
    }
}

TEST(CisoWriterLayout, HostsThatCannotHoldTheLayout) {
    const Bytes image = zero_run_image(8 * 2048, 2048, 8);
    Bytes unsigned_stub = Exe::build(0x400);
    Bytes no_real_entry = Exe::build(0x400);
    Exe::sign(no_real_entry, {{0x100, 0, 2}});
    Bytes unseen_table = signed_stub(0x400);
    ciso_test::put32(unseen_table, 0x400, 0);  // a first entry of length 0: no table at all
    struct Row {
        const char* shows;
        const Bytes* stub;
        u8 hash_kind;
        bool second_region;
        u64 part_size;
    };
    const Bytes signed_one = signed_stub(0x400);
    const Row rows[] = {
        {"a second region without a certificate table", &unsigned_stub, 2, true, 0},
        {"a second region behind no real certificate", &no_real_entry, 2, true, 0},
        {"a second region without SHA-256", &signed_one, 1, true, 0},
        {"siblings of a signed executable without SHA-256", &signed_one, 1, false, 4096},
        {"a certificate table a reader does not see", &unseen_table, 2, false, 0},
    };
    for (const Row& row : rows) {
        CisoWriteOptions o =
            in_executable(options_with(ciso_method_lzma, row.hash_kind, 2048), *row.stub);
        o.second_region = row.second_region;
        o.part_size = row.part_size;
        MemoryOutputs files;
        EXPECT_EQ(pack(o, image, &files), err::invalid_parameter) << row.shows;
    }
}

// An image of zeros and outputs that only count, for a container larger than memory.
class Zeros final : public CisoImageSource {
public:
    explicit Zeros(u64 length) : bytes(length) {}
    err_t size(u64* out) override {
        *out = bytes;
        return 0;
    }
    err_t read(u64, void* destination, u32 length) override {
        std::memset(destination, 0, length);
        return 0;
    }

private:
    u64 bytes;
};

class Discard final : public CisoOutput, public CisoOutputs {
public:
    err_t write(u64 offset, const void*, u32 length) override {
        end = std::max(end, offset + length);
        return 0;
    }
    err_t open(u32, CisoOutput** out) override {
        *out = this;
        return 0;
    }
    err_t close(CisoOutput*) override { return 0; }

    u64 end = 0;
};

TEST(CisoWriterLayout, ACertificateTableBeyond32Bits) {
    // Its directory entry could not point at it: no reader would see the region end.
    const Bytes stub = signed_stub(0x400);
    CisoWriteOptions o =
        in_executable(options_with(ciso_method_stored, ciso_hash_none, ciso_max_block_size), stub);
    Zeros image(u64(1) << 32);
    Discard out;
    EXPECT_EQ(ciso_write(o, image, out, nullptr), err::invalid_parameter);
    EXPECT_GT(out.end, u64(1) << 32);
}

TEST(CisoWriterLayout, CabinetHost) {
    const Bytes image = zero_run_image(30 * 2048, 2048, 8);
    struct Row {
        const char* shows;
        bool second_region;
        u64 part_size;
    };
    const Row rows[] = {
        {"one part", false, 0},
        {"part 0 right behind the region", true, 0},
        {"siblings", false, 4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 2048);
        o.host = CisoHostKind::cabinet;
        o.second_region = row.second_region;
        o.part_size = row.part_size;
        MemoryOutputs files;
        const Decoded d = round_trip(o, image, &files);
        const Bytes& cab = files.first();
        EXPECT_EQ(std::memcmp(cab.data(), "MSCF", 4), 0);
        EXPECT_EQ(std::memcmp(cab.data() + 176, "cabstub1", 8), 0);
        const u64 end = row.second_region ? d.media_end : 0;
        expect_region(d.region, 192, end, end);
        EXPECT_EQ(d.parts.back().record_at, 192u);
        if (row.second_region) {
            EXPECT_EQ(d.parts[0].record_at, d.media_end);
        }
        EXPECT_EQ(d.parts.size() > 1, row.second_region || row.part_size != 0);
    }
}

TEST(CisoWriterLayout, TheLaunchersLayout) {
    // The executable's sections end at 0x3CC00; an image of 0x575000 bytes in two LZMA blocks
    // of 4 MiB with SHA-256, one patch of 174 bytes at 0x8808, and the certificate table right
    // behind the media record.
    const Bytes stub = signed_stub(0x3CC00, 0x1000);
    const Bytes image = zero_run_image(0x575000, 2048, 11);
    const Bytes patch = random_bytes(174, 12);
    const CisoWritePatch patches[] = {{0x8808, patch.data(), 174}};
    CisoWriteOptions o = in_executable(
        options_with(ciso_method_lzma, ciso_hash_sha256, 0x400000, ciso_default_level), stub);
    o.patches = patches;
    o.patch_count = 1;
    MemoryOutputs files;
    CisoWriteResult result;
    ASSERT_EQ(pack(o, image, &files, &result), 0u);
    EXPECT_TRUE(written_exactly_once(files));
    Decoded d;
    ASSERT_TRUE(decode(files, o.media_id, &d));
    Bytes patched = image;
    std::copy(patch.begin(), patch.end(), patched.begin() + 0x8808);
    EXPECT_TRUE(d.image == patched);

    const CisoMediaRecord& m = d.media;
    EXPECT_EQ(m.hash_kind, ciso_hash_sha256);
    EXPECT_EQ(m.cipher_kind, 0);
    EXPECT_EQ(m.block_count, 2u);
    EXPECT_EQ(m.block_size, 0x400000u);
    EXPECT_EQ(m.last_block_size, 0x175000u);
    EXPECT_EQ(m.patch_area_size, 192u);
    EXPECT_EQ(m.compression_method, ciso_method_lzma);
    EXPECT_EQ(m.lzma_properties, 0x5D);
    EXPECT_EQ(d.geometry.image_size, 0x575000u);
    ASSERT_EQ(d.parts.size(), 1u);
    EXPECT_EQ(d.parts[0].record_at, 0x3CC00u);
    EXPECT_EQ(d.parts[0].stream_offset, 0u);
    const u64 data = 0x3CC60;
    const u64 blocks = u64(d.stored_sizes[0]) + d.stored_sizes[1];
    EXPECT_LT(d.stored_sizes[0], 0x400000u);
    EXPECT_LT(d.stored_sizes[1], 0x400000u);
    const Bytes& exe = files.first();
    // The hash table, the block size table and the patch area, then the media record.
    EXPECT_EQ(load32(exe, data + blocks + 64), d.stored_sizes[0]);
    EXPECT_EQ(load32(exe, data + blocks + 68), d.stored_sizes[1]);
    EXPECT_EQ(std::memcmp(exe.data() + data + blocks + 96, "ptch", 4), 0);
    EXPECT_EQ(load32(exe, data + blocks + 100), 174u);
    EXPECT_EQ(d.media_record_at, data + blocks + 64 + 32 + 192);
    EXPECT_EQ(d.stream_length, blocks + 288);
    EXPECT_EQ(std::memcmp(exe.data() + d.media_record_at, "ci%m", 4), 0);
    // The certificate table starts where the media record ends: the region end.
    EXPECT_EQ(load32(exe, Exe::certificate_directory), d.media_end);
    expect_region(d.region, 0x3CC00, d.media_end, ciso_round_up(d.media_end + 0x1000 + 8));
    EXPECT_EQ(exe.size(), d.media_end + 0x1000);
}

TEST(CisoWriterFailures, OutputsAndSourcesThatFail) {
    // Several parts, blocks on every thread: each failure ends the writing with its code and
    // every output opened is closed.
    const Bytes image = zero_run_image(60 * 2048, 2048, 13);
    struct Row {
        const char* shows;
        u32 failing_file;
        u64 write_budget;
        bool close_fails;
        u64 read_failure_at;
        err_t expected;
    };
    constexpr u32 none = 0xFFFFFFFEu;
    constexpr u64 unlimited = ~u64(0);
    const Row rows[] = {
        {"the first file does not open", ciso_first_file, unlimited, false, 0, err::access_denied},
        {"a sibling does not open", 2, unlimited, false, 0, err::access_denied},
        {"no byte can be written", none, 0, false, 0, err::disk_full},
        {"a part record cannot be written", none, 50, false, 0, err::disk_full},
        {"a block cannot be written", none, 5000, false, 0, err::disk_full},
        {"the tail cannot be written", none, 16000, false, 0, err::disk_full},
        {"a close fails", none, unlimited, true, 0, err::io_device},
        {"the image cannot be read", none, unlimited, false, 40 * 2048 + 5, err::io_device},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 2048);
        o.part_size = 16384;
        o.threads = 0;
        MemoryOutputs files;
        files.failing_file = row.failing_file;
        files.open_failure = err::access_denied;
        files.write_budget = row.write_budget;
        files.write_failure = err::disk_full;
        if (row.close_fails) files.close_failure = err::io_device;
        MemoryImage source(image);
        if (row.read_failure_at != 0) {
            source.failure = err::io_device;
            source.failure_at = row.read_failure_at;
        }
        CisoWriteResult result;
        result.part_count = 99;
        EXPECT_EQ(ciso_write(o, source, files, &result), row.expected);
        EXPECT_EQ(files.closes, files.opened);
        EXPECT_EQ(result.part_count, 0u);
    }
}

TEST(CisoWriterFailures, OutOfMemory) {
    // From the first allocation on, then from the second on, and so on, every allocation fails:
    // the writer fails cleanly until it has all it needs, and then writes the same bytes.
    const Bytes image = zero_run_image(12 * 2048, 2048, 13);
    const CisoWriteExtension records[] = {{5, image.data(), 10}};
    CisoWriteOptions o = options_with(ciso_method_lzma, ciso_hash_sha256, 2048);
    o.part_size = 8192;
    o.extensions = records;
    o.extension_count = 1;
    o.locator = true;
    MemoryOutputs reference;
    ASSERT_EQ(pack(o, image, &reference), 0u);
    for (u32 threads : {1u, 2u}) {
        o.threads = threads;
        const u32 allocations = fail_each_allocation([&] {
            MemoryOutputs files;
            const err_t e = pack(o, image, &files);
            EXPECT_TRUE(e == 0 || e == err::out_of_memory) << e;
            EXPECT_EQ(files.closes, files.opened);
            if (e != 0) return false;
            for (const auto& [file, output] : reference.files)
                EXPECT_TRUE(files.files[file].bytes == output.bytes) << file;
            return true;
        });
        EXPECT_LT(allocations, failing_new_attempts) << threads;
        EXPECT_GT(allocations, 3u) << threads;
    }
}

}  // namespace
