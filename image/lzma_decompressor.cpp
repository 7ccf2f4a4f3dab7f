// LZMA blocks: the LZMA block decoder set up from a header built out of the media record's
// properties byte, with the block size as both dictionary size and unpacked size.
#include <new>

#include "base/byte_order.h"
#include "image/ciso_decompressor.h"
#include "image/lzma_block_decompressor.h"

namespace {

// Adapts one block decoder to the interface of the image reader. It owns the decoder and reuses it
// for block after block. Each decode rewrites the decoder's stream state, so two threads must not
// share one object.
class CisoLzmaDecompressor final : public CisoDecompressor {
public:
    explicit CisoLzmaDecompressor(LzmaBlockDecompressor* block_decoder) : decoder(block_decoder) {}
    ~CisoLzmaDecompressor() { decoder->release(); }

    void destroy() override { delete this; }

    err_t decompress(const void* source, u32 source_length, void* destination,
                     u32 destination_length, u32* produced) override {
        u32 written = 0;
        const u32 result =
            decoder->decode(source, source_length, destination, destination_length, &written);
        // Stored before the result is examined, so a caller that passes `produced` reads 0 after a
        // failure.
        if (produced) *produced = written;
        if (result != lzma_result::ok) return ciso_lzma_error(result);
        // A stream may end early at an end marker. A caller without `produced` could not notice
        // that, so for it 1500 bytes into a 2048-byte destination is an error.
        if (!produced && written != destination_length) return err::bad_format;
        return err::success;
    }

private:
    LzmaBlockDecompressor* decoder;
};

}  // namespace

// The decoder numbers its results its own way (corrupt is 17), so creation and decompression both
// translate them here.
err_t ciso_lzma_error(u32 decoder_code) {
    switch (decoder_code) {
        case lzma_result::ok:
            return err::success;
        case lzma_result::bad_parameter:
            return err::invalid_parameter;
        case lzma_result::out_of_memory:
            return err::out_of_memory;
        case lzma_result::corrupt:
            return err::bad_format;
        default:  // the output limit among them
            return err::general_failure;
    }
}

err_t ciso_lzma_decompressor_create(u8 properties, u32 block_size, CisoDecompressor** out) {
    *out = nullptr;
    u8 header[lzma_header_size] = {properties};
    store_le32(header + lzma_header_dictionary, block_size);
    store_le32(header + lzma_header_unpacked, block_size);  // the high word stays 0
    LzmaBlockDecompressor* decoder;
    if (const u32 result = lzma_block_decompressor_create(header, &decoder, nullptr))
        return ciso_lzma_error(result);
    *out = new (std::nothrow) CisoLzmaDecompressor(decoder);
    if (*out) return err::success;
    decoder->release();
    return err::out_of_memory;
}
