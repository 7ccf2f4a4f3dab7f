// Geometry and index tables.
//
// The media record gives block count, block size, last block size and patch area size; the
// image is (count - 1) * block size + last block size bytes. In front of the media record lie,
// each only when nonzero, the hash table (count digests), the block size table (count u32 stored
// sizes, when the blocks are compressed) and the patch area, each padded to 32 bytes. Every size
// is bounded before use: the block size to 4 MiB, the count below 2^32 - 1, each table to 32 bits,
// and all tables together to the data stream the parts actually hold.
#include "image/ciso_geometry.h"

namespace {

constexpr u64 max_block_count = 0xFFFFFFFFu;  // exclusive
constexpr u64 max_table_size = 0xFFFFFFFFu;
constexpr u32 block_size_entry = 4;
constexpr u32 block_start_entry = 8;

err_t digest_size(u8 hash_kind, u32* size) {
    switch (hash_kind) {
        case ciso_hash_none:
            *size = 0;
            return err::success;
        case ciso_hash_crc32:
            *size = ciso_crc32_digest_size;
            return err::success;
        case ciso_hash_sha256:
            *size = ciso_sha256_digest_size;
            return err::success;
        default:
            return err::unsupported_revision;
    }
}

bool method_known(u8 method) {
    return method == ciso_method_stored || method == ciso_method_deflate ||
           method == ciso_method_lzma;
}

bool geometry_sound(const CisoMediaRecord& r) {
    return r.block_size % ciso_grain == 0 && r.block_size >= ciso_min_block_size &&
           r.block_size <= ciso_max_block_size && r.block_count != 0 && r.last_block_size != 0 &&
           r.last_block_size <= r.block_size && r.patch_area_size % ciso_grain == 0;
}

// count * entry bytes, padded to 32; count is below 2^32, so the product fits in 64 bits.
err_t table_size(u64 count, u32 entry, u32* size) {
    const u64 bytes = ciso_round_up(count * entry);
    if (bytes > max_table_size) return err::unsupported_revision;
    *size = u32(bytes);
    return err::success;
}

}  // namespace

err_t ciso_geometry(const CisoMediaRecord& r, CisoGeometry* out) {
    *out = {};
    u32 digest;
    if (err_t e = digest_size(r.hash_kind, &digest)) return e;
    if (r.cipher_kind != 0) return err::unsupported_revision;
    if (!geometry_sound(r)) return err::bad_format;
    if (r.block_count >= max_block_count || !method_known(r.compression_method))
        return err::unsupported_revision;
    CisoGeometry g{};
    g.block_count = r.block_count;
    g.block_size = r.block_size;
    g.last_block_size = r.last_block_size;
    g.image_size = (r.block_count - 1) * r.block_size + r.last_block_size;
    g.digest_size = digest;
    g.patch_area_size = r.patch_area_size;
    if (err_t e = table_size(r.block_count, digest, &g.hash_table_size)) return e;
    if (r.compression_method != ciso_method_stored) {
        if (err_t e = table_size(r.block_count, block_size_entry, &g.block_size_table_size))
            return e;
    }
    *out = g;
    return err::success;
}

u64 ciso_tables_size(const CisoGeometry& g) {
    return u64(g.hash_table_size) + g.block_size_table_size + g.patch_area_size;
}

err_t ciso_tables_start(const CisoGeometry& g, u64 stream_length, u64* start) {
    *start = 0;
    const u64 tables = ciso_tables_size(g);
    if (tables > stream_length) return err::bad_format;
    *start = stream_length - tables;
    return err::success;
}

err_t ciso_block_start_table_size(u64 block_count, u32* bytes) {
    *bytes = 0;
    if (block_count >= max_table_size / block_start_entry) return err::unsupported_revision;
    *bytes = u32((block_count + 1) * block_start_entry);
    return err::success;
}

err_t ciso_block_starts(const u8* block_size_table, const CisoGeometry& g, u64 stream_length,
                        u64* starts) {
    // At most 2^32 blocks of at most 2^22 bytes: the running total cannot wrap.
    u64 at = 0;
    starts[0] = 0;
    for (u64 i = 0; i < g.block_count; ++i) {
        const u32 stored = load_le32(block_size_table + i * block_size_entry);
        if (stored % ciso_grain != 0 || stored > g.block_size) return err::bad_format;
        at += stored;
        starts[i + 1] = at;
    }
    return at + ciso_tables_size(g) == stream_length ? err::success : err::bad_format;
}

err_t CisoStreamWalk::present(u64 stream_offset, const CisoPartExtent& extent) {
    const bool continues = after_missing_
                               ? stream_offset % ciso_grain == 0 && stream_offset >= running_
                               : stream_offset == running_;
    if (!continues || extent.data_end < extent.data_start) return err::bad_format;
    const u64 length = extent.data_end - extent.data_start;
    if (length > ~u64(0) - stream_offset) return err::bad_format;
    running_ = stream_offset + length;
    after_missing_ = false;
    return err::success;
}

u64 CisoStreamWalk::missing() {
    after_missing_ = true;
    return running_;
}
