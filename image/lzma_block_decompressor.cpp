// The LZMA block decoder over liblzma's raw LZMA1 decoder with a known output size (the
// LZMA1EXT filter, which also accepts an end marker right at that size). The decoder state is
// allocated once, at creation, and re-initialised for every stream, which keeps its memory.
#include "image/lzma_block_decompressor.h"

#include <lzma.h>

#include <new>

#include "base/byte_order.h"

namespace {

constexpr u32 properties_limit = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5

void* lzma_alloc_bytes(void*, size_t count, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    return new (std::nothrow) u8[bytes];
}

void lzma_free_bytes(void*, void* address) { delete[] static_cast<u8*>(address); }

const lzma_allocator allocator = {lzma_alloc_bytes, lzma_free_bytes, nullptr};

// lc, lp and pb from the properties byte; false when liblzma cannot decode them (it needs
// lc + lp <= 4, a limit the format itself does not have).
bool decode_properties(u8 properties, lzma_options_lzma& options) {
    if (properties >= properties_limit) return false;
    options.lc = properties % 9;
    options.lp = properties / 9 % 5;
    options.pb = properties / 45;
    return options.lc + options.lp <= LZMA_LCLP_MAX;
}

class LzmaBlockDecoder final : public LzmaBlockDecompressor {
public:
    ~LzmaBlockDecoder() { lzma_end(&stream); }

    u32 init(const u8* header) {
        const u64 unpacked = load_le64(header + lzma_header_unpacked);
        if (unpacked > lzma_max_unpacked_size) return lzma_result::out_of_memory;
        unpacked_size = u32(unpacked);
        if (!decode_properties(header[0], options)) return lzma_result::corrupt;
        dictionary = load_le32(header + lzma_header_dictionary);
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        stream.allocator = &allocator;
        // The properties are checked and the decoder state allocated here, with the smallest
        // dictionary: the header's own may claim 2 GiB. Each stream sizes it to its destination.
        options.dict_size = LZMA_DICT_SIZE_MIN;
        return lzma_block_result(start(unpacked_size));
    }

    u32 unpacked() const { return unpacked_size; }

    void release() override { delete this; }

    u32 decode(const void* source, u32 source_length, void* destination, u32 destination_length,
               u32* produced) override {
        if (produced) *produced = 0;
        u32 written;
        lzma_ret result = run(source, source_length, destination, destination_length,
                              destination_length, written);
        // liblzma refuses an end marker in front of a known size; without the size, the end
        // marker ends the stream and the output is shorter.
        if (result == LZMA_DATA_ERROR && written < destination_length)
            result = run(source, source_length, destination, destination_length, LZMA_VLI_UNKNOWN,
                         written);
        // LZMA_OK after the one call: the input ended before the stream did.
        if (result == LZMA_OK) return lzma_result::corrupt;
        const u32 code = lzma_block_result(result);
        if (code == lzma_result::ok && produced) *produced = written;
        return code;
    }

private:
    lzma_ret start(u64 output_size) {
        options.ext_size_low = u32(output_size);
        options.ext_size_high = u32(output_size >> 32);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
        return lzma_raw_decoder(&stream, filters);
    }

    lzma_ret run(const void* source, u32 source_length, void* destination, u32 destination_length,
                 u64 output_size, u32& written) {
        written = 0;
        // No stream can refer further back than its output is long, and the output ends with the
        // destination; liblzma keeps the dictionary while its size stays the same.
        options.dict_size = dictionary < destination_length ? dictionary : destination_length;
        if (options.dict_size < LZMA_DICT_SIZE_MIN) options.dict_size = LZMA_DICT_SIZE_MIN;
        const lzma_ret started = start(output_size);
        if (started != LZMA_OK) return started;
        stream.next_in = static_cast<const u8*>(source);
        stream.avail_in = source_length;
        stream.next_out = static_cast<u8*>(destination);
        stream.avail_out = destination_length;
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        written = destination_length - u32(stream.avail_out);
        return result;
    }

    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_options_lzma options{};
    u32 dictionary = 0;  // as the header gives it
    u32 unpacked_size = 0;
};

}  // namespace

u32 lzma_block_result(int liblzma_result) {
    switch (liblzma_result) {
        case LZMA_OK:
        case LZMA_STREAM_END:
            return lzma_result::ok;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR:
            return lzma_result::out_of_memory;
        case LZMA_PROG_ERROR:
            return lzma_result::bad_parameter;
        case LZMA_BUF_ERROR:
            return lzma_result::output_limit;
        default:
            return lzma_result::corrupt;
    }
}

u32 lzma_block_decompressor_create(const u8* header, LzmaBlockDecompressor** out,
                                   u32* unpacked_size) {
    *out = nullptr;
    if (unpacked_size) *unpacked_size = 0;
    auto* decoder = new (std::nothrow) LzmaBlockDecoder;
    if (!decoder) return lzma_result::out_of_memory;
    const u32 result = decoder->init(header);
    if (result != lzma_result::ok) {
        decoder->release();
        return result;
    }
    *out = decoder;
    if (unpacked_size) *unpacked_size = decoder->unpacked();
    return lzma_result::ok;
}
