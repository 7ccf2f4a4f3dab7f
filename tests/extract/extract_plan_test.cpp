// Planned extraction of containers: the tree equals the one an unplanned extraction of the same
// container writes (through a volume that forwards everything but the plan), whatever the
// order of the file data on the disc, with files sharing extents, and with a memory budget so
// small that blocks must be given up and decoded again; each block is decoded at most once when
// the budget holds the walk's blocks. A damaged block in the middle of the plan fails both
// extractions alike and leaves no worker behind.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "extract/extract_media.h"
#include "image/ciso_reader.h"
#include "isofs/open_media.h"
#include "tests/base/test_folder.h"
#include "tests/extract/extract_support.h"
#include "tests/image/ciso_writer_test_support.h"

namespace {

using extract_fixture::DataLayout;
using extract_fixture::directory;
using extract_fixture::file;
using extract_fixture::Node;
using extract_fixture::pattern;

constexpr u32 block_size = 32768;
constexpr u32 part_record_size = 96;

// Files smaller and larger than a block, in folders, some of them copies of others.
std::vector<Node> planned_tree() {
    std::vector<Node> top;
    std::vector<Node> inner;
    for (u32 i = 0; i < 24; ++i) {
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'a' + i)) + u".bin";
        const size_t size = i % 4 == 0 ? 70000 + 900 * i : i % 4 == 1 ? 100 + 37 * i : 9000 + i;
        (i % 2 == 0 ? top : inner).push_back(file(name, pattern(size, i + 1)));
    }
    inner.push_back(file(u"copy of fa.bin", pattern(70000, 1)));
    top.push_back(file(u"zz copy of fb.bin", pattern(100 + 37, 2)));
    top.push_back(directory(u"inner", std::move(inner)));
    top.push_back(directory(u"deep", {directory(u"er", {file(u"fa.bin", pattern(70000, 1))})}));
    return top;
}

// The tree's image packed into "disc.ciso"; `damaged` flips a stored byte of that block.
struct PackedTree {
    PackedTree(DataLayout layout, u8 method, u8 hash_kind, int damaged = -1) {
        const std::vector<u8> image = extract_fixture::joliet_image(planned_tree(), layout);
        block_count = u32((image.size() + block_size - 1) / block_size);
        ciso_writer_test::MemoryOutputs outputs;
        const CisoWriteOptions options =
            ciso_writer_test::options_with(method, hash_kind, block_size);
        EXPECT_EQ(ciso_writer_test::pack(options, image, &outputs), 0u);
        ciso_writer_test::Decoded read_back;
        EXPECT_TRUE(ciso_writer_test::decode(outputs, options.media_id, &read_back));
        std::vector<u8> bytes = outputs.first();
        if (damaged >= 0) {
            u64 at = part_record_size;
            for (int i = 0; i < damaged; ++i) at += read_back.stored_sizes[i];
            bytes[at + 10] ^= 0x20;
        }
        std::ofstream(folder.at("disc.ciso"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The extraction's result into `name`; `planned` false hides the plan from the extraction.
    err_t extract(const char* name, bool planned) {
        SeVolume* media = nullptr;
        const std::u16string path = folder.wide("disc.ciso");
        if (err_t e = OpenMedia(path.c_str(), handle_invalid, handle_invalid, &media)) return e;
        const std::u16string target = folder.wide(name);
        const CisoBlockCounts before = ciso_block_counts();
        err_t error;
        if (planned) {
            error = ExtractMedia(target.c_str(), media);
        } else {
            RecordingVolume unplanned(*media);
            error = ExtractMedia(target.c_str(), &unplanned);
        }
        decoded = ciso_block_counts().decoded - before.decoded;
        media->Release();
        return error;
    }

    TestFolder folder;
    u32 block_count = 0;
    u64 decoded = 0;  // by the last extraction
};

struct PlanCase {
    const char* what;
    DataLayout layout;
    u8 method;
    u8 hash_kind;
    u64 plan_memory;  // 0: the default
};

// Restores the default plan memory.
struct PlanMemory {
    explicit PlanMemory(u64 bytes) { ciso_set_plan_memory(bytes != 0 ? bytes : default_bytes); }
    ~PlanMemory() { ciso_set_plan_memory(default_bytes); }
    static constexpr u64 default_bytes = ciso_default_plan_memory;
};

// Paths and bytes below root.
std::map<std::string, std::string> files_in(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files[utf8_of(entry.path().lexically_relative(root))] =
            entry.is_directory() ? "folder" : file_bytes(entry.path());
    return files;
}

TEST(ExtractPlan, PlannedTreeEqualsUnplannedTree) {
    const PlanCase cases[] = {
        {"walk order, LZMA, SHA-256", {}, ciso_method_lzma, ciso_hash_sha256, 0},
        {"reverse order, deflate, CRC-32", {true, false}, ciso_method_deflate, ciso_hash_crc32, 0},
        {"reverse order, shared extents, LZMA, no hashes",
         {true, true},
         ciso_method_lzma,
         ciso_hash_none,
         0},
        {"shared extents, stored, SHA-256", {false, true}, ciso_method_stored, ciso_hash_sha256, 0},
        // Two workers and four buffers: blocks given up and decoded again, workers waiting.
        {"reverse order, shared extents, eight blocks of memory",
         {true, true},
         ciso_method_deflate,
         ciso_hash_sha256,
         8 * block_size},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanMemory memory(c.plan_memory);
        PackedTree packed(c.layout, c.method, c.hash_kind);
        ASSERT_EQ(packed.extract("unplanned", false), 0u);
        ASSERT_EQ(packed.extract("planned", true), 0u);
        if (c.plan_memory == 0 && c.method != ciso_method_stored) {
            EXPECT_LE(packed.decoded, packed.block_count);
        }
        const std::string tree = disk_tree(packed.folder.at("planned"));
        EXPECT_EQ(tree, disk_tree(packed.folder.at("unplanned")));
        EXPECT_EQ(tree, expected_tree(planned_tree()));
    }
}

// The damaged block lies in the middle of the plan, behind files that are written first.
TEST(ExtractPlan, DamagedBlockFailsLikeWithoutPlanAndLeavesNoWorker) {
    struct {
        u8 method;
        u8 hash_kind;
    } const kinds[] = {{ciso_method_lzma, ciso_hash_sha256},
                       {ciso_method_deflate, ciso_hash_crc32}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(testing::Message() << "method " << int(kind.method));
        PackedTree probe({true, false}, kind.method, kind.hash_kind);
        PackedTree packed({true, false}, kind.method, kind.hash_kind, int(probe.block_count / 2));
        const err_t unplanned = packed.extract("unplanned", false);
        EXPECT_EQ(unplanned, err::bad_format);
        EXPECT_EQ(packed.extract("planned", true), unplanned);
        // The same files, the one that failed included (its write time is the failure's).
        EXPECT_EQ(files_in(packed.folder.at("planned")), files_in(packed.folder.at("unplanned")));
        // The media is gone: no worker fetches anything afterwards.
        const CisoBlockCounts after = ciso_block_counts();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ciso_block_counts().fetched, after.fetched);
    }
}

}  // namespace
