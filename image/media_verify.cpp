#include "image/media_verify.h"

// The whole range is planned first, so that the reader checks its blocks on every core ahead of
// the chunk reads, which still meet the first failure in image order.
err_t media_verify(IsoReader& reader, u32 sector_count, u32 sector_size,
                   SeVerifyProgress* progress) {
    const u64 total = u64(sector_count) * sector_size;
    if (reader.plan_add(0, total) == err::success) reader.plan_start(true);
    err_t error = err::success;
    for (u64 position = 0; error == err::success && position < total;
         position += media_verify_chunk) {
        const bool stop = progress != nullptr && progress->progress(position, total);
        error = reader.read(position, nullptr, media_verify_chunk);
        if (stop) break;
    }
    reader.plan_end();
    return error;
}
