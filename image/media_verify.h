// Verification of a whole image: every byte range is fetched through the image reader without
// being delivered, so each block is read from its file, checked against its stored hash or, when
// it has none, decoded. The whole image is the reader's plan, so blocks are checked in parallel.
#pragma once

#include "base/errors.h"
#include "base/types.h"
#include "image/iso_reader.h"

// The bytes each read of the verification asks for.
inline constexpr u32 media_verify_chunk = 0x40000;

// Told before each chunk how far verification has come.
class SeVerifyProgress {
public:
    // `position` bytes of `total` have been handed to the reader; true asks verification to stop.
    virtual bool progress(u64 position, u64 total) = 0;
    // The caller's notice that verification is over, whatever its result.
    virtual void finished() = 0;

protected:
    ~SeVerifyProgress() = default;
};

// The launcher's sink: it shows nothing and never stops verification.
class SeVerifyDialog final : public SeVerifyProgress {
public:
    bool progress(u64, u64) override { return false; }
    void finished() override {}
};

// Reads the first sector_count * sector_size bytes of the image in chunks, without destination.
// The first failing chunk ends it with its error. When the sink asks to stop, the chunk at the
// current position is still read and its result returned.
err_t media_verify(IsoReader& reader, u32 sector_count, u32 sector_size,
                   SeVerifyProgress* progress);
