// The blocks of an image, encoded on several threads and handed on in block order.
#pragma once

#include "base/errors.h"
#include "image/ciso_block_encoder.h"
#include "image/ciso_writer.h"

// Receives each block's stored form, in block order, on the calling thread.
class CisoBlockSink {
public:
    // A failure stops the encoding and is returned by ciso_encode_blocks.
    virtual err_t block(u64 index, const CisoStoredBlock& stored) = 0;

protected:
    ~CisoBlockSink() = default;
};

// Reads the image's `block_count` blocks on the calling thread (the last one padded with
// zeros to the block size), encodes them on `threads` threads of the worker pool (1: on the
// calling thread itself; fewer when the pool cannot start them all) and hands them to `sink`.
// Stops at the first failure of the source, an encoder or the sink, and returns it.
err_t ciso_encode_blocks(const CisoBlockEncoding& encoding, CisoImageSource& image, u64 image_size,
                         u64 block_count, u32 threads, CisoBlockSink& sink);
