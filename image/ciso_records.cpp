// Part, media and extension records.
//
// A part record (96 bytes) opens each part's data; the media record (192 bytes) closes the data
// stream in the last part; extension records (multiples of 32 bytes, "ci%x") may follow it up to
// the region end, the last of them possibly a 64-byte locator. A record is invalid when its magic
// or its CRC (bytes 8 to the end) is wrong, unsupported when its version bytes or image type are.
//
// The media record is searched from the region end: first right in front of it, then where a
// locator in the last 64 bytes points. A candidate that fails any check is simply not the media
// record. All offsets come from the file; each one is checked against the region before it is
// read, so no subtraction can wrap.
#include "image/ciso_records.h"

#include "image/crc32.h"

namespace {

err_t check_record(const u8* record, u32 size, u32 magic) {
    if (load_le32(record + CisoRecordHead::magic_at) != magic) return err::bad_format;
    const u32 crc = crc32(0, record + CisoRecordHead::crc_from, size - CisoRecordHead::crc_from);
    return crc == load_le32(record + CisoRecordHead::crc_at) ? err::success : err::bad_format;
}

// The text up to the first NUL of the NUL-padded field, exactly.
bool image_type_is_iso(const u8* field) {
    constexpr u32 length = sizeof CisoRecordHead::image_type - 1;
    u32 n = 0;
    while (n < CisoRecordHead::image_type_size && field[n] != 0) ++n;
    return n == length && std::memcmp(field, CisoRecordHead::image_type, length) == 0;
}

// Reads 192 bytes at `offset` into `record` and keeps them only when they are accepted.
bool media_record_at(CisoPartSource& file, u64 offset, const CisoId& media_id, u8* record) {
    if (file.read(offset, record, CisoMediaRecord::size) == err::success &&
        ciso_media_record_accepted(record, media_id))
        return true;
    std::memset(record, 0, CisoMediaRecord::size);
    return false;
}

}  // namespace

err_t ciso_decode_part_record(const u8* record, CisoPartRecord* out) {
    *out = {};
    if (err_t e = check_record(record, CisoPartRecord::size, ciso_magic_part)) return e;
    out->media_id = ciso_load_id(record + CisoPartRecord::media_id_at);
    out->set_id = ciso_load_id(record + CisoPartRecord::set_id_at);
    out->stream_offset = load_le64(record + CisoPartRecord::stream_offset_at);
    out->part_index = load_le32(record + CisoPartRecord::part_index_at);
    return err::success;
}

err_t ciso_check_head(const u8* record) {
    if (record[CisoRecordHead::format_version_at] < CisoRecordHead::min_format_version ||
        record[CisoRecordHead::compatible_version_at] > CisoRecordHead::max_compatible_version ||
        !image_type_is_iso(record + CisoRecordHead::image_type_at))
        return err::unsupported_revision;
    return err::success;
}

err_t ciso_read_part(CisoPartSource& file, u64 region_start, u64 region_end, CisoPartRecord* record,
                     CisoPartExtent* extent) {
    *record = {};
    *extent = {};
    u64 end = region_end;
    if (end == 0) {
        if (err_t e = file.size(&end)) return e;
    }
    if (end < region_start || end - region_start < CisoPartRecord::size) return err::end_of_data;
    if (end % ciso_grain != 0) return err::bad_format;
    u8 bytes[CisoPartRecord::size];
    if (err_t e = file.read(region_start, bytes, sizeof bytes)) return e;
    if (err_t e = ciso_decode_part_record(bytes, record)) return e;
    *extent = {region_start + CisoPartRecord::size, end};
    return err::success;
}

bool ciso_media_record_accepted(const u8* record, const CisoId& media_id) {
    return check_record(record, CisoMediaRecord::size, ciso_magic_media) == err::success &&
           ciso_check_head(record) == err::success &&
           ciso_load_id(record + CisoMediaRecord::media_id_at) == media_id;
}

CisoMediaRecord ciso_decode_media_record(const u8* record) {
    CisoMediaRecord m{};
    m.media_id = ciso_load_id(record + CisoMediaRecord::media_id_at);
    m.hash_kind = record[CisoMediaRecord::hash_kind_at];
    m.cipher_kind = record[CisoMediaRecord::cipher_kind_at];
    m.block_count = load_le64(record + CisoMediaRecord::block_count_at);
    m.block_size = load_le32(record + CisoMediaRecord::block_size_at);
    m.last_block_size = load_le32(record + CisoMediaRecord::last_block_size_at);
    m.patch_area_size = load_le32(record + CisoMediaRecord::patch_area_size_at);
    m.compression_method = record[CisoMediaRecord::compression_method_at];
    m.lzma_properties = record[CisoMediaRecord::lzma_properties_at];
    std::memcpy(m.index_hash, record + CisoMediaRecord::index_hash_at, sizeof m.index_hash);
    return m;
}

bool ciso_locator_distance(const u8* record, const CisoId& media_id, u64* distance) {
    *distance = 0;
    using X = CisoExtensionRecord;
    if (load_le32(record + X::magic_at) != ciso_magic_extension ||
        load_le32(record + X::size_at) != X::locator_size ||
        record[X::type_at] != X::type_locator ||
        crc32(0, record + X::crc_from, X::locator_size - X::crc_from) !=
            load_le32(record + X::crc_at) ||
        !(ciso_load_id(record + X::locator_media_id_at) == media_id))
        return false;
    *distance = load_le64(record + X::locator_distance_at);
    return true;
}

bool ciso_find_media_record(CisoPartSource& file, u64 data_start, u64 region_end,
                            const CisoId& media_id, u8* record, u64* media_end) {
    *media_end = 0;
    std::memset(record, 0, CisoMediaRecord::size);
    if (region_end < data_start || region_end - data_start < CisoMediaRecord::size) return false;
    if (media_record_at(file, region_end - CisoMediaRecord::size, media_id, record)) {
        *media_end = region_end;
        return true;
    }
    u8 locator[CisoExtensionRecord::locator_size];
    u64 distance;
    if (file.read(region_end - sizeof locator, locator, sizeof locator) != err::success ||
        !ciso_locator_distance(locator, media_id, &distance) || distance > region_end)
        return false;
    // Below the region end, and far enough behind the data start to leave room for the record.
    const u64 end = region_end - distance;
    if (end % ciso_grain != 0 || end < data_start + CisoMediaRecord::size || end >= region_end ||
        !media_record_at(file, end - CisoMediaRecord::size, media_id, record))
        return false;
    *media_end = end;
    return true;
}

err_t ciso_check_extension_head(const u8* head, u64 position, u64 region_end, u32* size) {
    *size = 0;
    using X = CisoExtensionRecord;
    const u32 n = load_le32(head + X::size_at);
    if (load_le32(head + X::magic_at) != ciso_magic_extension || n % ciso_grain != 0 ||
        n <= X::head_size || position > region_end || region_end - position < n)
        return err::bad_format;
    *size = n;
    return err::success;
}

err_t ciso_walk_extensions(CisoPartSource& file, u64 media_end, u64 region_end, u32* count) {
    u64 position = media_end;
    u32 walked = 0;
    // Fewer than 17 bytes before the region end end the walk.
    while (position < region_end && region_end - position > CisoExtensionRecord::head_size) {
        u8 head[CisoExtensionRecord::head_size];
        if (err_t e = file.read(position, head, sizeof head)) return e;
        u32 size;
        if (err_t e = ciso_check_extension_head(head, position, region_end, &size)) return e;
        position += size;
        ++walked;
    }
    if (count != nullptr) *count = walked;
    return err::success;
}
