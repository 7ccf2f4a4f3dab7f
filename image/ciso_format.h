// The compact image container on disk: one disc image in fixed-size blocks, each compressed on
// its own, followed by the index tables and the media record, optionally split over several part
// files, each of which may sit inside a host file.
//
//   part file:  [host bytes] part record (96) | data ... [| media record (192) | extension records]
//   data stream (all parts' data in part-index order):
//               blocks | hash table | block size table | patch area
//
// All integers are little-endian; every record starts at a multiple of 32 and every table or area
// is padded with zeros to a multiple of 32. Record CRCs are the standard CRC-32 of the record's
// bytes from offset 8 to its end. This header holds the layouts as named offsets and the records
// as the program uses them once decoded; the checks live in ciso_records, ciso_geometry,
// ciso_patches and host_placement.
#pragma once

#include <cstring>

#include "base/byte_order.h"
#include "base/types.h"

// Rounding of offsets and sizes to the container's 32-byte grain. Sizes here never come near
// 2^64 (they are sums of u32 fields or file offsets), so the rounding up cannot wrap.
inline constexpr u32 ciso_grain = 32;
inline constexpr u64 ciso_round_up(u64 value) {
    return (value + ciso_grain - 1) & ~u64(ciso_grain - 1);
}
inline constexpr u64 ciso_round_down(u64 value) { return value & ~u64(ciso_grain - 1); }

// Record magics: the four bytes as the u32 a reader loads.
inline constexpr u32 ciso_magic_part = 0x70256963;       // "ci%p"
inline constexpr u32 ciso_magic_media = 0x6D256963;      // "ci%m"
inline constexpr u32 ciso_magic_extension = 0x78256963;  // "ci%x"
inline constexpr u32 ciso_magic_patch = 0x68637470;      // "ptch"

// Identifiers are 16 opaque bytes, compared byte for byte.
struct CisoId {
    u8 bytes[16];
    bool operator==(const CisoId&) const = default;
};
inline CisoId ciso_load_id(const u8* p) {
    CisoId id;
    std::memcpy(id.bytes, p, sizeof id.bytes);
    return id;
}

// The first 16 bytes of the part record and of the media record.
struct CisoRecordHead {
    static constexpr u32 magic_at = 0;
    static constexpr u32 crc_at = 4;
    static constexpr u32 crc_from = 8;  // the CRC covers the record from here to its end
    static constexpr u32 format_version_at = 8;
    static constexpr u32 compatible_version_at = 9;
    static constexpr u32 third_version_at = 10;  // written as 1, never checked
    static constexpr u32 image_type_at = 11;
    static constexpr u32 image_type_size = 5;  // ASCII, NUL-padded
    static constexpr u32 size = 16;

    static constexpr u8 min_format_version = 1;
    static constexpr u8 max_compatible_version = 1;
    static constexpr char image_type[] = "iso";
};
static_assert(CisoRecordHead::image_type_at + CisoRecordHead::image_type_size ==
              CisoRecordHead::size);

// One at the start of each part's data.
struct CisoPartRecord {
    static constexpr u32 media_id_at = 16;
    static constexpr u32 set_id_at = 32;
    static constexpr u32 stream_offset_at = 48;
    static constexpr u32 part_index_at = 56;
    static constexpr u32 reserved_at = 60;
    static constexpr u32 reserved_size = 36;
    static constexpr u32 size = 96;

    CisoId media_id;    // the same in every record of one container
    CisoId set_id;      // the same in every part record of one container
    u64 stream_offset;  // of the part's first data byte
    u32 part_index;
};
static_assert(CisoPartRecord::media_id_at == CisoRecordHead::size);
static_assert(CisoPartRecord::set_id_at == CisoPartRecord::media_id_at + sizeof(CisoId));
static_assert(CisoPartRecord::stream_offset_at == CisoPartRecord::set_id_at + sizeof(CisoId));
static_assert(CisoPartRecord::part_index_at == CisoPartRecord::stream_offset_at + 8);
static_assert(CisoPartRecord::reserved_at == CisoPartRecord::part_index_at + 4);
static_assert(CisoPartRecord::reserved_at + CisoPartRecord::reserved_size == CisoPartRecord::size);
static_assert(CisoPartRecord::size % ciso_grain == 0);

// Hash kinds and their digest sizes.
inline constexpr u8 ciso_hash_none = 0;
inline constexpr u8 ciso_hash_crc32 = 1;
inline constexpr u8 ciso_hash_sha256 = 2;
inline constexpr u32 ciso_crc32_digest_size = 4;
inline constexpr u32 ciso_sha256_digest_size = 32;

// Compression methods (2 was never a method a reader accepts).
inline constexpr u8 ciso_method_stored = 0;
inline constexpr u8 ciso_method_deflate = 1;
inline constexpr u8 ciso_method_lzma = 3;

// Exactly one per container, in the last part, right after the data stream.
struct CisoMediaRecord {
    static constexpr u32 media_id_at = 16;
    static constexpr u32 hash_kind_at = 32;
    static constexpr u32 cipher_kind_at = 33;
    static constexpr u32 reserved1_at = 34;
    static constexpr u32 block_count_at = 64;
    static constexpr u32 block_size_at = 72;
    static constexpr u32 last_block_size_at = 76;
    static constexpr u32 patch_area_size_at = 80;
    static constexpr u32 compression_method_at = 84;
    static constexpr u32 lzma_properties_at = 85;
    static constexpr u32 reserved2_at = 86;
    static constexpr u32 index_hash_at = 128;
    static constexpr u32 index_hash_size = 32;  // digest-size bytes used, the rest zero
    static constexpr u32 reserved3_at = 160;
    static constexpr u32 size = 192;

    // The index hash covers the index tables as stored, then these bytes of the record.
    static constexpr u32 index_hash_covered_at = 8;
    static constexpr u32 index_hash_covered_size = 120;

    CisoId media_id;
    u8 hash_kind;
    u8 cipher_kind;  // 0: not encrypted
    u64 block_count;
    u32 block_size;
    u32 last_block_size;
    u32 patch_area_size;
    u8 compression_method;
    u8 lzma_properties;  // lc + 9 * (lp + 5 * pb), for the LZMA method
    u8 index_hash[index_hash_size];
};
static_assert(CisoMediaRecord::media_id_at == CisoRecordHead::size);
static_assert(CisoMediaRecord::hash_kind_at == CisoMediaRecord::media_id_at + sizeof(CisoId));
static_assert(CisoMediaRecord::reserved1_at + 30 == CisoMediaRecord::block_count_at);
static_assert(CisoMediaRecord::block_size_at == CisoMediaRecord::block_count_at + 8);
static_assert(CisoMediaRecord::lzma_properties_at + 1 == CisoMediaRecord::reserved2_at);
static_assert(CisoMediaRecord::reserved2_at + 42 == CisoMediaRecord::index_hash_at);
static_assert(CisoMediaRecord::index_hash_at + CisoMediaRecord::index_hash_size ==
              CisoMediaRecord::reserved3_at);
static_assert(CisoMediaRecord::reserved3_at + 32 == CisoMediaRecord::size);
static_assert(CisoMediaRecord::index_hash_covered_at + CisoMediaRecord::index_hash_covered_size ==
              CisoMediaRecord::index_hash_at);
static_assert(CisoMediaRecord::size % ciso_grain == 0);

// Entries of the patch area, each at a multiple of 32 of the area.
struct CisoPatchRecord {
    static constexpr u32 tag_at = 0;     // "ptch"; entries with other tags are skipped
    static constexpr u32 length_at = 4;  // 0 ends the area
    static constexpr u32 image_offset_at = 8;
    static constexpr u32 data_at = 16;
};

// Records after the media record, up to the end of the last part's region.
struct CisoExtensionRecord {
    static constexpr u32 magic_at = 0;
    static constexpr u32 crc_at = 4;
    static constexpr u32 crc_from = 8;
    static constexpr u32 size_at = 8;  // of the whole record: a multiple of 32, above 16
    static constexpr u32 type_at = 12;
    static constexpr u32 head_size = 16;

    // Type 2 holds the key-check data of an encrypted container; other types are ignored.
    static constexpr u8 type_locator = 1;

    // The locator: the last record of the region, pointing back at the media record's end.
    static constexpr u32 locator_size = 64;
    static constexpr u32 locator_media_id_at = 16;
    static constexpr u32 locator_distance_at = 32;  // from the region end back to it
    static constexpr u32 locator_reserved_at = 40;
};
static_assert(CisoExtensionRecord::locator_media_id_at == CisoExtensionRecord::head_size);
static_assert(CisoExtensionRecord::locator_distance_at ==
              CisoExtensionRecord::locator_media_id_at + sizeof(CisoId));
static_assert(CisoExtensionRecord::locator_reserved_at + 24 == CisoExtensionRecord::locator_size);
static_assert(CisoExtensionRecord::locator_size % ciso_grain == 0);
