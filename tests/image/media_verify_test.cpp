// Verification: the loop over a recording reader, and real containers with a damaged block.
#include "image/media_verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/disc_sector.h"
#include "tests/base/test_folder.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/image/reader_test_support.h"

namespace {

using namespace ciso_test;
using namespace reader_test;

// Records every read; the read at `failing_at` fails with 11.
class RecordingReader final : public IsoReader {
public:
    void destroy() override {}
    err_t open(IsoPasswordIterator*) override { return 0; }
    u32 sector_size() override { return disc_sector_size; }
    u64 size() override { return 0; }
    u32 disc_session_count() override { return 0; }
    u64 disc_session_start(u32) override { return 0; }
    err_t read(u64 offset, void* destination, u32 length) override {
        reads.push_back(offset);
        EXPECT_EQ(destination, nullptr);
        EXPECT_EQ(length, media_verify_chunk);
        return offset == failing_at ? err::bad_format : err::success;
    }
    void close_files() override {}

    std::vector<u64> reads;
    u64 failing_at = ~u64(0);
};

// Records the positions it is told; asks to stop at `stop_at`, and runs `at_position` first.
class RecordingSink final : public SeVerifyProgress {
public:
    bool progress(u64 position, u64 all) override {
        positions.push_back(position);
        total = all;
        if (at_position) at_position(position);
        return position == stop_at;
    }
    void finished() override {}

    std::vector<u64> positions;
    u64 total = 0;
    u64 stop_at = ~u64(0);
    std::function<void(u64)> at_position;
};

constexpr u64 chunk = media_verify_chunk;

TEST(MediaVerify, ReadsEveryChunkOnceWithoutDestination) {
    RecordingReader reader;
    RecordingSink sink;
    // 300 sectors: the last chunk reaches past the end of the image.
    EXPECT_EQ(media_verify(reader, 300, 2048, &sink), 0u);
    EXPECT_EQ(reader.reads, (std::vector<u64>{0, chunk, 2 * chunk}));
    EXPECT_EQ(sink.positions, reader.reads);
    EXPECT_EQ(sink.total, 300u * 2048);
}

TEST(MediaVerify, EdgeCases) {
    {
        RecordingReader reader;
        EXPECT_EQ(media_verify(reader, 0, 2048, nullptr), 0u);
        EXPECT_TRUE(reader.reads.empty()) << "a media below one sector verifies nothing";
    }
    {
        RecordingReader reader;
        reader.failing_at = 2 * chunk;
        EXPECT_EQ(media_verify(reader, 1000, 2048, nullptr), err::bad_format);
        EXPECT_EQ(reader.reads.size(), 3u) << "the first failing chunk ends verification";
    }
    {
        RecordingReader reader;
        RecordingSink sink;
        sink.stop_at = 0;
        EXPECT_EQ(media_verify(reader, 1000, 2048, &sink), 0u);
        EXPECT_EQ(reader.reads.size(), 1u) << "a stop still reads the chunk at its position";
    }
    {
        RecordingReader reader;
        reader.failing_at = chunk;
        RecordingSink sink;
        sink.stop_at = chunk;
        EXPECT_EQ(media_verify(reader, 1000, 2048, &sink), err::bad_format)
            << "the stopping chunk's result is returned";
    }
    {
        RecordingReader reader;
        RecordingSink sink;
        sink.stop_at = 0;
        EXPECT_EQ(media_verify(reader, 0xFFFFFFFF, 2048, &sink), 0u);
        EXPECT_EQ(sink.total, u64(0xFFFFFFFF) * 2048) << "the total is computed in 64 bits";
    }
    {
        RecordingReader reader;
        SeVerifyDialog dialog;
        EXPECT_EQ(media_verify(reader, 600, 2048, &dialog), 0u);
        EXPECT_EQ(reader.reads.size(), 5u) << "the launcher's sink never stops verification";
        dialog.finished();
    }
}

// Three LZMA blocks of 4 MiB with SHA-256 hashes, block 1 damaged in its stored bytes.
struct DamagedContainer {
    static constexpr u32 block_size = 4194304;
    static constexpr u32 image_size = 3 * block_size;

    DamagedContainer() {
        write_file(folder.at("disc.ciso"), file());
        EXPECT_EQ(open_image(folder.wide("disc.ciso"), &reader), 0u);
    }
    // Made once: encoding 12 MiB takes a while.
    static const Bytes& file() {
        static const Bytes bytes = [] {
            ContainerSettings settings;
            settings.image_size = image_size;
            settings.block_size = block_size;
            settings.method = 3;
            settings.hash_kind = 2;
            Container c = encode(disc_image(image_size, block_size, 8, false), settings);
            c.stream[(c.block_starts[1] + c.block_starts[2]) / 2] ^= 0x40;
            return cut_parts(c, settings, {})[0];
        }();
        return bytes;
    }

    TestFolder folder;
    ReaderPtr reader;
};

// Verification fails at the damaged block's first chunk. A later read of that block with a
// destination fails again from the cache, without the file (now gone); block 0, only hashed
// by the verification, must be fetched again to be decoded.
TEST(MediaVerifyContainer, DamagedBlockFailsAtItsFirstChunkAndStaysFailed) {
    DamagedContainer d;
    ASSERT_TRUE(d.reader);
    RecordingSink sink;
    EXPECT_EQ(media_verify(*d.reader, d.image_size / 2048, 2048, &sink), err::bad_format);
    ASSERT_FALSE(sink.positions.empty());
    EXPECT_EQ(sink.positions.back(), u64(d.block_size));

    d.reader->close_files();
    std::filesystem::remove(d.folder.at("disc.ciso"));
    Bytes data(100);
    EXPECT_EQ(d.reader->read(d.block_size + 10, data.data(), 100), err::bad_format);
    EXPECT_EQ(d.reader->read(d.block_size + 3000000, nullptr, 100), err::bad_format);
    EXPECT_EQ(d.reader->read(0, data.data(), 100), err::file_not_found);
}

// Each block is fetched once per cache fill: the chunks after a block's first are answered from
// the cache, so with the file gone after block 0's second chunk, verification goes on to the end
// of block 0 and fails only at block 1's first chunk, which needs the file.
TEST(MediaVerifyContainer, LaterChunksOfABlockComeFromTheCache) {
    DamagedContainer d;
    ASSERT_TRUE(d.reader);
    RecordingSink sink;
    sink.at_position = [&](u64 position) {
        if (position != chunk) return;
        d.reader->close_files();
        std::filesystem::remove(d.folder.at("disc.ciso"));
    };
    EXPECT_EQ(media_verify(*d.reader, d.image_size / 2048, 2048, &sink), err::file_not_found);
    EXPECT_EQ(sink.positions.back(), u64(d.block_size));
}

}  // namespace
