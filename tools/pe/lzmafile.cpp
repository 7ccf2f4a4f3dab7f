// The lzmafile encoder: liblzma's raw LZMA1 encoder (which ends the stream with an end
// marker; the launcher's decoder accepts one) in one call into the caller's buffer. The
// dictionary is never larger than the input, which gives the same stream for far less memory.
#include "tools/pe/lzmafile.h"

#include <lzma.h>

#include "base/byte_order.h"
#include "image/lzma_block_decompressor.h"

namespace {

// LZMA grows incompressible data by a few percent at most: half the input again is ample, and
// the slack covers the range coder's flush and the end marker of short inputs.
constexpr u64 bound_slack = 4096;

}  // namespace

u64 lzmafile_bound(u32 size) { return lzma_header_size + u64(size) + size / 2 + bound_slack; }

err_t lzmafile_encode(const u8* data, u32 size, u8* out, u32 capacity, u32* produced) {
    *produced = 0;
    if (size == 0 || size >= lzma_max_unpacked_size) return err::invalid_parameter;
    if (capacity < lzma_header_size) return err::output_full;
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, lzmafile_preset)) return err::general_failure;
    if (options.dict_size > size)
        options.dict_size = size > LZMA_DICT_SIZE_MIN ? size : LZMA_DICT_SIZE_MIN;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    size_t written = lzma_header_size;
    const lzma_ret result =
        lzma_raw_buffer_encode(filters, nullptr, data, size, out, &written, capacity);
    if (result == LZMA_BUF_ERROR) return err::output_full;
    if (result == LZMA_MEM_ERROR) return err::out_of_memory;
    if (result != LZMA_OK) return err::general_failure;
    out[0] = u8(options.lc + 9 * (options.lp + 5 * options.pb));
    store_le32(out + lzma_header_dictionary, options.dict_size);
    store_le64(out + lzma_header_unpacked, size);
    *produced = u32(written);
    return err::success;
}
