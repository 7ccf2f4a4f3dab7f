// Block decompressors of the compact image container. Each decodes one stored block in one
// call; an object is reused for every block of a container.
#pragma once

#include "base/errors.h"
#include "base/types.h"

class CisoDecompressor {
public:
    virtual void destroy() = 0;
    // With `produced`, a success may fill less than the destination and reports the bytes
    // written (0 after a failure); without it a success must fill the destination exactly.
    // A failure may leave the destination partly written.
    virtual err_t decompress(const void* source, u32 source_length, void* destination,
                             u32 destination_length, u32* produced) = 0;

protected:
    ~CisoDecompressor() = default;
};

// Raw deflate. Failures: 39 when the stream does not end within the source and destination,
// 11 for corrupt data, 38 for a short block without `produced`. 14 when memory runs out.
err_t ciso_zip_decompressor_create(CisoDecompressor** out);

// Raw LZMA with the container's properties byte, a dictionary of the block size and a known
// output size of the block size. Creation failures as reported by ciso_lzma_error.
err_t ciso_lzma_decompressor_create(u8 properties, u32 block_size, CisoDecompressor** out);

// How the LZMA decompressor reports a result code of the LZMA block decoder.
err_t ciso_lzma_error(u32 decoder_code);
