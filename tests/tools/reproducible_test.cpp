// Reproducible output's pieces: SOURCE_DATE_EPOCH's reading and the derived identifiers.
#include "tools/ciso/reproducible.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/ciso/cli.h"

namespace {

TEST(CisoReproducible, EpochText) {
    const struct {
        const char* text;
        std::optional<i64> expected;
    } cases[] = {
        {"1700000000", 1700000000},
        {"0", 0},
        {"253402300799", 253402300799},
        {"253402300800", {}},
        {"", {}},
        {"-1", {}},
        {" 1", {}},
        {"1e9", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(reproducible_parse_epoch(utf16(row.text)), row.expected) << row.text;
}

// An image held in memory, which it owns, so a test can change a single byte of it.
class Bytes final : public CisoImageSource {
public:
    explicit Bytes(std::vector<u8> bytes) : bytes_(std::move(bytes)) {}
    err_t size(u64* out) override {
        *out = bytes_.size();
        return err::success;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        // A read is all or nothing: one that would pass the end copies no byte, while one that
        // stops exactly at the end succeeds.
        if (offset + length > bytes_.size()) return err::end_of_data;
        std::memcpy(destination, bytes_.data() + offset, length);
        return err::success;
    }

private:
    std::vector<u8> bytes_;
};

// Equal for the same image and options whatever the threads; other for any change of either.
TEST(CisoReproducible, IdentifiersFollowTheImageAndTheOptions) {
    auto ids = [](std::vector<u8> image, const CisoWriteOptions& options) {
        Bytes source(std::move(image));
        // Works on a copy, because the identifiers are written into the options and must not carry
        // over to the next call.
        CisoWriteOptions derived = options;
        EXPECT_EQ(reproducible_ids(source, &derived), 0u);
        // The two identifiers come from the same input and still must differ from each other.
        EXPECT_FALSE(derived.media_id == derived.set_id);
        return std::make_pair(derived.media_id, derived.set_id);
    };
    // 3 MiB, so that the part size of 1 MiB used below is smaller than the image.
    const std::vector<u8> image(3 << 20, 0x5a);
    std::vector<u8> changed = image;
    // Flips one bit in the very last byte: identifiers derived from only the beginning of the
    // image would not notice.
    changed.back() ^= 1;
    const CisoWriteOptions plain;
    CisoWriteOptions threads;
    threads.threads = 7;
    CisoWriteOptions level;
    level.level = 9;
    CisoWriteOptions split;
    split.part_size = 1 << 20;
    const auto base = ids(image, plain);
    // The number of threads is the one option here that must leave the identifiers alone, as it
    // changes how the work is done and not what is written.
    EXPECT_EQ(ids(image, threads), base);
    EXPECT_NE(ids(changed, plain), base);
    EXPECT_NE(ids(image, level), base);
    EXPECT_NE(ids(image, split), base);

    CisoWriteOptions options;
    // Reports a size and then fails to read, so the error can only come from the reading, and it
    // must reach the caller unchanged.
    struct Failing final : public CisoImageSource {
        err_t size(u64* out) override {
            *out = 4096;
            return err::success;
        }
        err_t read(u64, void*, u32) override { return err::io_device; }
    } failing;
    EXPECT_EQ(reproducible_ids(failing, &options), err::io_device);
}

}  // namespace
