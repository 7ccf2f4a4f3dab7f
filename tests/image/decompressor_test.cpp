/*
 * Runs the zip and LZMA block decompressors, and the LZMA decoder that starts from a header, on
 * streams encoded at test time from repeatable data. Block tests build data with mixed_block,
 * encode it and pass it to run, which decompresses it twice and returns an Outcome to compare.
 * Decoder tests hand a header from lzma_header to create, then decode a raw stream that is passed
 * separately. The last test pins the mappings from liblzma's codes to decoder results and from
 * those to errors.
 */
#include <gtest/gtest.h>
#include <lzma.h>

#include <memory>
#include <random>
#include <vector>

#include "image/ciso_decompressor.h"
#include "image/lzma_block_decompressor.h"
#include "tests/image/ciso_test_builder.h"
#include "tests/support/failing_new.h"

namespace {

using Bytes = std::vector<u8>;
using ciso_test::deflate_raw;

struct DecompressorDeleter {
    void operator()(CisoDecompressor* decompressor) const { decompressor->destroy(); }
};
using DecompressorPtr = std::unique_ptr<CisoDecompressor, DecompressorDeleter>;

struct DecoderDeleter {
    void operator()(LzmaBlockDecompressor* decoder) const { decoder->release(); }
};
using DecoderPtr = std::unique_ptr<LzmaBlockDecompressor, DecoderDeleter>;

constexpr u32 block_sizes[] = {2048, 32768, 4194304};

// Image-like content: runs of text, random bytes, zeros and counters.
Bytes mixed_block(u32 size, u32 seed) {
    std::mt19937 random(seed);
    const char phrase[] = "The block size table follows the hash table. ";
    Bytes block(size);
    for (u32 i = 0; i < size; ++i) {
        // The content changes every 512 bytes and repeats after 2048: byte 600 gives 600 / 512 % 4
        // = 1, a random one. Only a quarter of a full block is incompressible, which keeps the
        // streams shorter than their blocks, as the round trips assert.
        const u32 run = i / 512 % 4;
        block[i] = run == 0   ? u8(phrase[i % (sizeof phrase - 1)])
                   : run == 1 ? u8(random())
                   : run == 2 ? 0
                              : u8(i / 3);
    }
    return block;
}

// Stored blocks are padded with zeros to a multiple of 32 bytes.
Bytes padded(Bytes stream, size_t extra = 0) {
    // Rounds up, then adds the extra zeros: 33 bytes become 64, 64 stay 64, and an extra of 64
    // makes that 128.
    stream.resize((stream.size() + 31) / 32 * 32 + extra);
    return stream;
}

struct LzmaProperties {
    u32 lc, lp, pb;
    // For lc 3, lp 0 and pb 2 this is 3 + 9 * (0 + 5 * 2) = 93, or 0x5D. The largest fields, 8, 4
    // and 4, give 224, so 225 is the first byte out of range.
    u8 byte() const { return u8(lc + 9 * (lp + 5 * pb)); }
};
constexpr LzmaProperties preset_properties = {3, 0, 2};  // 0x5D

// A raw LZMA stream with an end marker, as liblzma's raw encoder writes it.
Bytes lzma_raw(const Bytes& data, LzmaProperties properties = preset_properties) {
    return ciso_test::lzma_raw_with(data, 6, properties.lc, properties.lp, properties.pb);
}

DecompressorPtr zip_decompressor() {
    CisoDecompressor* decompressor = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. Callers therefore assert on the pointer before using it.
    EXPECT_EQ(ciso_zip_decompressor_create(&decompressor), err::success);
    return DecompressorPtr(decompressor);
}

DecompressorPtr lzma_decompressor(u8 properties, u32 block_size) {
    CisoDecompressor* decompressor = nullptr;
    EXPECT_EQ(ciso_lzma_decompressor_create(properties, block_size, &decompressor), err::success);
    return DecompressorPtr(decompressor);
}

// The result and produced length of one decompress call, with and without `produced`.
struct Outcome {
    err_t exact;     // without produced
    err_t reported;  // with produced
    u32 produced;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{" << o.exact << ", " << o.reported << ", " << o.produced << "}";
}

// Both calls share the decompressor and the destination, so the second also shows that the first,
// successful or not, left no state that changes the result. The output is the second call's.
Outcome run(CisoDecompressor& decompressor, const Bytes& source, u32 destination_size,
            Bytes* output = nullptr) {
    Bytes destination(destination_size);
    Outcome outcome{};
    outcome.exact = decompressor.decompress(source.data(), u32(source.size()), destination.data(),
                                            destination_size, nullptr);
    // A marker value: where a failing case expects 0, decompress itself must have cleared the
    // count.
    outcome.produced = 0xDEAD;
    outcome.reported = decompressor.decompress(
        source.data(), u32(source.size()), destination.data(), destination_size, &outcome.produced);
    if (output) *output = destination;
    return outcome;
}

TEST(CisoZipDecompressor, RoundTripsRealBlockSizesWithOneStream) {
    DecompressorPtr decompressor = zip_decompressor();
    ASSERT_TRUE(decompressor);
    for (u32 size : block_sizes) {
        const Bytes block = mixed_block(size, size);
        const Bytes stream = padded(deflate_raw(block));
        ASSERT_LT(stream.size(), size);
        Bytes output;
        EXPECT_EQ(run(*decompressor, stream, size, &output), (Outcome{0, 0, size})) << size;
        EXPECT_TRUE(output == block) << size;
    }
}

TEST(CisoZipDecompressor, ResultCodes) {
    constexpr u32 size = 32768;
    const Bytes stream = deflate_raw(mixed_block(size, 7));
    const Bytes short_stream = deflate_raw(mixed_block(1000, 7));
    Bytes truncated(stream.begin(), stream.begin() + stream.size() / 2);
    Bytes corrupt = stream;
    corrupt[0] = 0x07;  // a final block of the reserved type 3
    // Without produced, a stream that ends early is an error, 38; with it, the same stream
    // succeeds and reports its 1000 bytes. Output that does not fit gets 39 either way, even for
    // one byte too many.
    const struct {
        const char* what;
        Bytes source;
        u32 destination;
        Outcome expected;
    } cases[] = {
        {"zero padding behind the stream", padded(stream, 64), size, {0, 0, size}},
        {"a stream shorter than the block", short_stream, size, {38, 0, 1000}},
        {"truncated stream", truncated, size, {39, 39, 0}},
        {"output larger than the destination", stream, size - 1, {39, 39, 0}},
        {"no input", {}, size, {39, 39, 0}},
        {"corrupt stream", corrupt, size, {11, 11, 0}},
    };
    DecompressorPtr decompressor = zip_decompressor();
    ASSERT_TRUE(decompressor);
    for (const auto& c : cases)
        EXPECT_EQ(run(*decompressor, c.source, c.destination), c.expected) << c.what;
}

TEST(CisoZipDecompressor, OutOfMemory) {
    const u32 allocations = fail_each_creation<CisoDecompressor>(ciso_zip_decompressor_create);
    EXPECT_GE(allocations, 2u);  // the object and the inflate state
    EXPECT_LT(allocations, failing_new_attempts);
}

TEST(CisoLzmaDecompressor, RoundTripsRealBlockSizes) {
    // The preset runs at three sizes. The other rows vary the properties: lp 2 alone gives byte
    // 18, and lc 4 with pb 4 gives 184, right on the limit lc + lp = 4.
    const struct {
        LzmaProperties properties;
        u32 size;
    } cases[] = {
        {preset_properties, 2048}, {preset_properties, 32768}, {preset_properties, 4194304},
        {{0, 2, 0}, 32768},        {{4, 0, 4}, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "properties " << int(c.properties.byte()) << ", size " << c.size);
        const Bytes block = mixed_block(c.size, c.size + c.properties.byte());
        const Bytes stream = padded(lzma_raw(block, c.properties));
        ASSERT_LT(stream.size(), c.size);
        DecompressorPtr decompressor = lzma_decompressor(c.properties.byte(), c.size);
        ASSERT_TRUE(decompressor);
        Bytes output;
        EXPECT_EQ(run(*decompressor, stream, c.size, &output), (Outcome{0, 0, c.size}));
        EXPECT_TRUE(output == block);
        // The next block through the same decompressor starts afresh.
        const Bytes next = mixed_block(c.size, 99);
        // This stream is passed unpadded, so an exact length has to work as well as trailing
        // zeros. Model state or dictionary kept from the first block would spoil the output.
        EXPECT_EQ(run(*decompressor, lzma_raw(next, c.properties), c.size, &output),
                  (Outcome{0, 0, c.size}));
        EXPECT_TRUE(output == next);
    }
}

TEST(CisoLzmaDecompressor, ResultCodes) {
    constexpr u32 size = 32768;
    const Bytes stream = lzma_raw(mixed_block(size, 9));
    Bytes truncated(stream.begin(), stream.begin() + stream.size() / 2);
    Bytes corrupt = stream;
    corrupt[0] = 0xFF;  // the range coder's first byte is always 0
    // Unlike in the zip table, a short block, a truncated stream and an overfull destination share
    // one code, 11. Only the short block succeeds once produced is given, with 1000 bytes
    // reported.
    const struct {
        const char* what;
        Bytes source;
        u32 destination;
        Outcome expected;
    } cases[] = {
        {"zero padding behind the stream", padded(stream, 64), size, {0, 0, size}},
        {"end marker before the block is full",
         lzma_raw(mixed_block(1000, 9)),
         size,
         {11, 0, 1000}},
        {"truncated stream", truncated, size, {11, 11, 0}},
        {"output larger than the destination", stream, size - 1, {11, 11, 0}},
        {"no input", {}, size, {11, 11, 0}},
        {"corrupt stream", corrupt, size, {11, 11, 0}},
    };
    // Made for 32768 bytes, yet the overflow case passes 32767 to decompress, so the destination
    // length of the call is what limits the output.
    DecompressorPtr decompressor = lzma_decompressor(preset_properties.byte(), size);
    ASSERT_TRUE(decompressor);
    for (const auto& c : cases)
        EXPECT_EQ(run(*decompressor, c.source, c.destination), c.expected) << c.what;
}

TEST(CisoLzmaDecompressor, FactoryReportsDecoderCreation) {
    // A non-null start value, never dereferenced, so the null check below proves that a failed
    // creation clears the pointer.
    CisoDecompressor* decompressor = reinterpret_cast<CisoDecompressor*>(1);
    EXPECT_EQ(ciso_lzma_decompressor_create(225, 2048, &decompressor), err::bad_format);
    EXPECT_EQ(decompressor, nullptr);
    // An unpacked size from 0x80000000 on is refused as out of memory.
    EXPECT_EQ(ciso_lzma_decompressor_create(0x5D, 0x80000000u, &decompressor), err::out_of_memory);
    EXPECT_EQ(decompressor, nullptr);

    const u32 allocations = fail_each_creation<CisoDecompressor>([](CisoDecompressor** created) {
        return ciso_lzma_decompressor_create(0x5D, 32768, created);
    });
    EXPECT_GE(allocations, 3u);  // the two objects and liblzma's state
    EXPECT_LT(allocations, failing_new_attempts);
}

// Builds the 13-byte classic header: properties, four bytes of dictionary size and eight of
// unpacked size, low byte first. A size of 5000, 0x1388, becomes 88 13 and six zeros.
Bytes lzma_header(u8 properties, u32 dictionary, u64 unpacked) {
    Bytes header(lzma_header_size);
    header[0] = properties;
    for (int i = 0; i < 4; ++i) header[1 + i] = u8(dictionary >> 8 * i);
    for (int i = 0; i < 8; ++i) header[5 + i] = u8(unpacked >> 8 * i);
    return header;
}

struct Created {
    u32 result;
    DecoderPtr decoder;
    u32 unpacked;
};

// Both outputs start with marker values. The decoder is wrapped whatever the result, so a failed
// creation must have set it to null; otherwise the deleter would call release on address 1.
Created create(const Bytes& header) {
    LzmaBlockDecompressor* decoder = reinterpret_cast<LzmaBlockDecompressor*>(1);
    u32 unpacked = 0xDEAD;
    const u32 result = lzma_block_decompressor_create(header.data(), &decoder, &unpacked);
    return {result, DecoderPtr(decoder), unpacked};
}

TEST(LzmaBlockDecompressor, HeaderChecks) {
    // The size with a high word has a low word of 0, so code reading only 32 bits would take it
    // for the accepted size 0. In the last row the byte is 13, well below 225, but lc 4 and lp 1
    // add up to 5.
    const struct {
        const char* what;
        Bytes header;
        u32 result;
        u32 unpacked;
    } cases[] = {
        {"the classic header", lzma_header(0x5D, 1 << 16, 5000), 0, 5000},
        {"an announced size of 0", lzma_header(0x5D, 1 << 16, 0), 0, 0},
        {"the largest size", lzma_header(0x5D, 1 << 16, 0x7FFFFFFF), 0, 0x7FFFFFFF},
        {"a size from 0x80000000", lzma_header(0x5D, 1 << 16, 0x80000000u), 6, 0},
        {"a size with a high word", lzma_header(0x5D, 1 << 16, u64(1) << 32), 6, 0},
        {"a properties byte from 225", lzma_header(225, 1 << 16, 5000), 17, 0},
        {"lc + lp above 4", lzma_header(4 + 9 * 1, 1 << 16, 5000), 17, 0},
    };
    for (const auto& c : cases) {
        Created created = create(c.header);
        EXPECT_EQ(created.result, c.result) << c.what;
        EXPECT_EQ(created.unpacked, c.unpacked) << c.what;
        EXPECT_EQ(created.decoder != nullptr, c.result == 0) << c.what;
    }
}

TEST(LzmaBlockDecompressor, DecodesToTheAnnouncedSize) {
    const Bytes data = mixed_block(5000, 10);
    const Bytes stream = lzma_raw(data);
    Created created = create(lzma_header(0x5D, 1 << 16, data.size()));
    ASSERT_TRUE(created.decoder);
    Bytes output(created.unpacked);
    u32 produced = 0;
    EXPECT_EQ(created.decoder->decode(stream.data(), u32(stream.size()), output.data(),
                                      u32(output.size()), &produced),
              lzma_result::ok);
    EXPECT_EQ(produced, data.size());
    EXPECT_TRUE(output == data);
    // Input that ends early, and one byte short of the stream.
    for (u32 cut : {u32(0), u32(stream.size() / 2), u32(stream.size() - 1)}) {
        // The same decoder has already finished a full stream, so calls must not depend on each
        // other. Missing only the final byte is corrupt too: the stream's end has to be complete,
        // not just the data.
        produced = 0xDEAD;
        EXPECT_EQ(created.decoder->decode(stream.data(), cut, output.data(), u32(output.size()),
                                          &produced),
                  lzma_result::corrupt)
            << cut;
        EXPECT_EQ(produced, 0u);
    }
}

// A header may claim a dictionary and an unpacked size of 2 GiB. The dictionary follows the
// destination, so neither creating the decoder nor decoding a small stream takes a block of that
// size.
TEST(LzmaBlockDecompressor, DictionaryFollowsTheDestination) {
    const Bytes data = mixed_block(5000, 12);
    const Bytes stream = lzma_raw(data);
    // Made after the data and the stream, so that encoding does not run under it. Its 16 MiB lie
    // far above the 5000 bytes decoded and far below the sizes in the header.
    LargeNewFails large_fails(16 << 20);
    Created created = create(lzma_header(0x5D, 0xFFFFFFFF, 0x7FFFFFFF));
    ASSERT_EQ(created.result, lzma_result::ok);
    // 5000 bytes against an announced 0x7FFFFFFF: decoding works to the destination length it is
    // given, not to the announced size.
    Bytes output(data.size());
    u32 produced = 0;
    EXPECT_EQ(created.decoder->decode(stream.data(), u32(stream.size()), output.data(),
                                      u32(output.size()), &produced),
              lzma_result::ok);
    EXPECT_EQ(produced, data.size());
    EXPECT_TRUE(output == data);
}

TEST(LzmaBlockDecompressor, AnnouncedSizeOfZero) {
    Created created = create(lzma_header(0x5D, 1 << 16, 0));
    ASSERT_TRUE(created.decoder);
    // Encoding nothing still yields bytes, the end marker among them, so this is not the empty
    // input that decode calls corrupt.
    const Bytes empty_stream = lzma_raw({});
    u8 output[1];
    u32 produced = 0xDEAD;
    EXPECT_EQ(created.decoder->decode(empty_stream.data(), u32(empty_stream.size()), output, 0,
                                      &produced),
              lzma_result::ok);
    EXPECT_EQ(produced, 0u);
    const Bytes stream = lzma_raw(mixed_block(100, 11));
    EXPECT_EQ(created.decoder->decode(stream.data(), u32(stream.size()), output, 0, &produced),
              lzma_result::corrupt);
}

TEST(LzmaBlockDecompressor, OutOfMemory) {
    const Bytes header = lzma_header(0x5D, 1 << 20, 1 << 20);
    // The callback returns whether creation succeeded. After a failure it checks that no object or
    // size is left in the outputs; after a success Created releases the decoder as the lambda
    // returns.
    const u32 allocations = fail_each_allocation([&] {
        Created created = create(header);
        if (created.result == lzma_result::ok) return true;
        EXPECT_EQ(created.result, lzma_result::out_of_memory);
        EXPECT_EQ(created.decoder, nullptr);
        EXPECT_EQ(created.unpacked, 0u);
        return false;
    });
    EXPECT_GE(allocations, 2u);
    EXPECT_LT(allocations, failing_new_attempts);
}

TEST(LzmaResultCodes, AsTheDecoderAndTheDecompressorReportThem) {
    // 99 is no liblzma code and falls in with damaged data, 17. LZMA_OK maps to 0 like
    // LZMA_STREAM_END, so a 0 alone does not tell that the end marker was reached.
    const std::pair<int, u32> from_liblzma[] = {
        {LZMA_OK, 0},
        {LZMA_STREAM_END, 0},
        {LZMA_MEM_ERROR, 6},
        {LZMA_MEMLIMIT_ERROR, 6},
        {LZMA_PROG_ERROR, 4},
        {LZMA_BUF_ERROR, 11},
        {LZMA_DATA_ERROR, 17},
        {LZMA_FORMAT_ERROR, 17},
        {LZMA_OPTIONS_ERROR, 17},
        {LZMA_UNSUPPORTED_CHECK, 17},
        {99, 17},
    };
    for (auto [liblzma, code] : from_liblzma)
        EXPECT_EQ(lzma_block_result(liblzma), code) << liblzma;
    // The same number differs in meaning on the two sides: decoder result 11 becomes error 31,
    // while 17 becomes error 11. So LZMA_DATA_ERROR ends as 11 and LZMA_BUF_ERROR as 31, which 1
    // and 99 get as well.
    const std::pair<u32, err_t> to_error[] = {
        {0, 0}, {4, 87}, {6, 14}, {11, 31}, {17, 11}, {1, 31}, {99, 31},
    };
    for (auto [code, error] : to_error) EXPECT_EQ(ciso_lzma_error(code), error) << code;
}

}  // namespace
