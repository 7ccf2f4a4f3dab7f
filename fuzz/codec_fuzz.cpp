// The block decompressors on fuzzed blocks and headers: raw deflate, LZMA blocks with the
// container's properties byte and block size, and the LZMA block decoder with a fuzzed 13-byte
// header (as the compressed resources carry it).
//
// Input: mode (0 deflate, 1 container LZMA, 2 LZMA header), flags (bit 0: ask for the produced
// length), u32 destination length, for mode 1 the properties byte and u32 block size, for mode 2
// the 13-byte header; the rest is the stored block. Destinations are bounded by the largest
// block the container allows; a header's unpacked size beyond that is decoded into a bounded
// destination instead. Each block is decoded twice by the same object, as a reader reuses one
// decompressor for every block: both runs must give the same result and the same bytes.
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "image/ciso_decompressor.h"
#include "image/ciso_geometry.h"
#include "image/lzma_block_decompressor.h"

namespace {

struct Decoded {
    u32 result;
    u32 produced;
    std::unique_ptr<u8[]> bytes;
};

template <class Decode>
void decode_twice(Decode decode, u32 destination_length, bool produced) {
    Decoded runs[2];
    for (Decoded& run : runs) {
        // Not zeroed: the runs compare only what the decoder wrote.
        run.bytes.reset(new u8[destination_length]);
        run.produced = 0;
        run.result =
            decode(run.bytes.get(), destination_length, produced ? &run.produced : nullptr);
        fuzz_check(run.produced <= destination_length, "the produced length fits the destination");
    }
    fuzz_check(runs[0].result == runs[1].result && runs[0].produced == runs[1].produced,
               "a reused decompressor gives the same result");
    const u32 compared = runs[0].result != 0 ? 0 : produced ? runs[0].produced : destination_length;
    fuzz_check(std::memcmp(runs[0].bytes.get(), runs[1].bytes.get(), compared) == 0,
               "a reused decompressor gives the same bytes");
}

void run_container_codec(CisoDecompressor* d, const std::vector<u8>& source, u32 length,
                         bool produced) {
    const auto block = exact_bytes(source.data(), source.size());
    decode_twice(
        [&](u8* destination, u32 n, u32* out) {
            return d->decompress(block.get(), u32(source.size()), destination, n, out);
        },
        length, produced);
    d->destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 mode = input.number<u8>() % 3;
    const bool produced = input.number<u8>() & 1;
    u32 length = input.number<u32>() % (ciso_max_block_size + 1);
    switch (mode) {
        case 0: {
            CisoDecompressor* d;
            if (ciso_zip_decompressor_create(&d) == err::success)
                run_container_codec(d, input.rest(), length, produced);
            break;
        }
        case 1: {
            const u8 properties = input.number<u8>();
            // The geometry has bounded the block size, and blocks are at most that long.
            const u32 block_size = input.number<u32>() % (ciso_max_block_size + 1);
            if (length > block_size) length = block_size;
            CisoDecompressor* d;
            if (ciso_lzma_decompressor_create(properties, block_size, &d) == err::success)
                run_container_codec(d, input.rest(), length, produced);
            break;
        }
        default: {
            u8 header[lzma_header_size];
            const std::vector<u8> bytes = input.bytes(lzma_header_size);
            std::memset(header, 0, sizeof header);
            if (!bytes.empty()) std::memcpy(header, bytes.data(), bytes.size());
            LzmaBlockDecompressor* d;
            u32 unpacked;
            if (lzma_block_decompressor_create(header, &d, &unpacked) != lzma_result::ok) break;
            if (unpacked <= ciso_max_block_size) length = unpacked;
            const std::vector<u8> source = input.rest();
            const auto block = exact_bytes(source.data(), source.size());
            decode_twice(
                [&](u8* destination, u32 n, u32* out) {
                    return d->decode(block.get(), u32(source.size()), destination, n, out);
                },
                length, produced);
            d->release();
            break;
        }
    }
    return 0;
}
