// Records of the container writer. Every field a reader checks is written as it checks it: the
// version bytes 1, 1, 1 and the image type "iso" NUL-padded; reserved bytes and padding are
// zero, so the bytes of a record depend on its fields alone.
#include "image/ciso_writer_records.h"

#include <cstring>

#include "image/crc32.h"

namespace {

constexpr u8 written_version = 1;  // format, compatible and third version byte alike
constexpr u8 type_encrypted = 2;   // key-check data: only an encrypted container has it
// Bounds both area sizes, since they are returned as u32 and the media record stores the patch
// area's size in 32 bits.
constexpr u64 max_area = 0xFFFFFFFFu;

// Writes only the bytes it names, so callers zero the record first and the rest of the image type
// field stays NUL.
void encode_head(u32 magic, u8* out) {
    store_le32(out + CisoRecordHead::magic_at, magic);
    out[CisoRecordHead::format_version_at] = written_version;
    out[CisoRecordHead::compatible_version_at] = written_version;
    out[CisoRecordHead::third_version_at] = written_version;
    // The - 1 leaves out the literal's terminator.
    std::memcpy(out + CisoRecordHead::image_type_at, CisoRecordHead::image_type,
                sizeof CisoRecordHead::image_type - 1);
}

// Widened to u64 before the addition, so a length near the 32-bit limit can't wrap to a small
// size.
u64 patch_entry_size(u32 length) { return ciso_round_up(u64(CisoPatchRecord::data_at) + length); }

// The 1 is the type byte, which the body follows directly.
u64 extension_record_size(u32 body_length) {
    return ciso_round_up(u64(CisoExtensionRecord::type_at) + 1 + body_length);
}

}  // namespace

// Comes last for each record: the CRC covers the bytes from crc_from on, zero padding included, so
// a later change to any of them makes it stale. A size below crc_from would wrap the unsigned
// subtraction.
void ciso_seal_record(u8* record, u32 size) {
    store_le32(record + CisoRecordHead::crc_at,
               crc32(0, record + CisoRecordHead::crc_from, size - CisoRecordHead::crc_from));
}

void ciso_encode_part_record(const CisoPartRecord& record, u8* out) {
    std::memset(out, 0, CisoPartRecord::size);
    encode_head(ciso_magic_part, out);
    std::memcpy(out + CisoPartRecord::media_id_at, record.media_id.bytes, sizeof(CisoId));
    std::memcpy(out + CisoPartRecord::set_id_at, record.set_id.bytes, sizeof(CisoId));
    store_le64(out + CisoPartRecord::stream_offset_at, record.stream_offset);
    store_le32(out + CisoPartRecord::part_index_at, record.part_index);
    ciso_seal_record(out, CisoPartRecord::size);
}

// The index hash must be final before this call, because the seal covers it.
void ciso_encode_media_record(const CisoMediaRecord& record, u8* out) {
    using M = CisoMediaRecord;
    std::memset(out, 0, M::size);
    encode_head(ciso_magic_media, out);
    std::memcpy(out + M::media_id_at, record.media_id.bytes, sizeof(CisoId));
    out[M::hash_kind_at] = record.hash_kind;
    out[M::cipher_kind_at] = record.cipher_kind;
    store_le64(out + M::block_count_at, record.block_count);
    store_le32(out + M::block_size_at, record.block_size);
    store_le32(out + M::last_block_size_at, record.last_block_size);
    store_le32(out + M::patch_area_size_at, record.patch_area_size);
    out[M::compression_method_at] = record.compression_method;
    out[M::lzma_properties_at] = record.lzma_properties;
    std::memcpy(out + M::index_hash_at, record.index_hash, M::index_hash_size);
    ciso_seal_record(out, M::size);
}

err_t ciso_patch_area_size(const CisoWritePatch* patches, u32 count, u64 image_size, u32* size) {
    *size = 0;
    u64 total = 0;
    for (u32 i = 0; i < count; ++i) {
        const CisoWritePatch& p = patches[i];
        // The offset is tested first so that the subtraction can't wrap, and no sum is formed that
        // could overflow. With an image of 100 bytes and an offset of 90, a length of 10 passes
        // and 11 is refused.
        if (p.length == 0 || p.image_offset > image_size || image_size - p.image_offset < p.length)
            return err::invalid_parameter;
        total += patch_entry_size(p.length);
        // Tested after each addition, so the u64 total can't wrap however many patches there are,
        // and the cast below loses nothing.
        if (total > max_area) return err::invalid_parameter;
    }
    *size = u32(total);
    return err::success;
}

// Checks nothing itself: the area must have the size ciso_patch_area_size returned for the same
// patches. Entries keep the order of the array.
void ciso_encode_patch_area(const CisoWritePatch* patches, u32 count, u8* area) {
    u64 at = 0;
    for (u32 i = 0; i < count; ++i) {
        const CisoWritePatch& p = patches[i];
        const u64 entry_size = patch_entry_size(p.length);
        u8* entry = area + at;
        // Clears the rounding padding too, which the copy below doesn't reach.
        std::memset(entry, 0, entry_size);
        store_le32(entry + CisoPatchRecord::tag_at, ciso_magic_patch);
        store_le32(entry + CisoPatchRecord::length_at, p.length);
        store_le64(entry + CisoPatchRecord::image_offset_at, p.image_offset);
        std::memcpy(entry + CisoPatchRecord::data_at, p.data, p.length);
        at += entry_size;
    }
}

err_t ciso_extensions_size(const CisoWriteExtension* extensions, u32 count, bool locator,
                           u32* size) {
    *size = 0;
    // Neither extensions nor locator is valid and gives size 0.
    if (count != 0 && !locator) return err::invalid_parameter;
    u64 total = locator ? CisoExtensionRecord::locator_size : 0;
    for (u32 i = 0; i < count; ++i) {
        const u8 type = extensions[i].type;
        if (type == CisoExtensionRecord::type_locator || type == type_encrypted)
            return err::invalid_parameter;
        total += extension_record_size(extensions[i].length);
        if (total > max_area) return err::invalid_parameter;
    }
    *size = u32(total);
    return err::success;
}

// Relies on `size` being what ciso_extensions_size returned for the same arguments: it bounds the
// clearing here and becomes the locator's distance.
void ciso_encode_extensions(const CisoWriteExtension* extensions, u32 count, bool locator,
                            const CisoId& media_id, u8* out, u32 size) {
    using X = CisoExtensionRecord;
    std::memset(out, 0, size);
    u8* at = out;
    for (u32 i = 0; i < count; ++i) {
        // The cast is lossless because the size pass has already held the sum of all records to 32
        // bits.
        const u32 record_size = u32(extension_record_size(extensions[i].length));
        store_le32(at + X::magic_at, ciso_magic_extension);
        store_le32(at + X::size_at, record_size);
        at[X::type_at] = extensions[i].type;
        // An empty extension may have a null body, which memcpy must not be given even for zero
        // bytes.
        if (extensions[i].length != 0)
            std::memcpy(at + X::type_at + 1, extensions[i].body, extensions[i].length);
        ciso_seal_record(at, record_size);
        at += record_size;
    }
    if (!locator) return;
    store_le32(at + X::magic_at, ciso_magic_extension);
    store_le32(at + X::size_at, X::locator_size);
    at[X::type_at] = X::type_locator;
    std::memcpy(at + X::locator_media_id_at, media_id.bytes, sizeof(CisoId));
    // The distance counts the locator itself as well as the extensions before it; with no
    // extensions it equals locator_size.
    store_le64(at + X::locator_distance_at, size);
    ciso_seal_record(at, X::locator_size);
}
