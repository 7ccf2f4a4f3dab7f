#include "image/media_verify.h"

err_t media_verify(IsoReader& reader, u32 sector_count, u32 sector_size,
                   SeVerifyProgress* progress) {
    const u64 total = u64(sector_count) * sector_size;
    err_t error = err::success;
    for (u64 position = 0; error == err::success && position < total;
         position += media_verify_chunk) {
        const bool stop = progress != nullptr && progress->progress(position, total);
        error = reader.read(position, nullptr, media_verify_chunk);
        if (stop) break;
    }
    return error;
}
