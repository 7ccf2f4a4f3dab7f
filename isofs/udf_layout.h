// UDF on-disk layouts (ECMA-167 structures as profiled by UDF): the fields of the descriptors
// that the volume reader uses, as offsets within each descriptor. All numbers are
// little-endian; a logical block is one 2048-byte sector.
#pragma once

#include "base/byte_order.h"
#include "base/disc_sector.h"
#include "base/types.h"

namespace IsoFs::udf {

inline constexpr u32 sector_size = disc_sector_size;

// Descriptor tag, at the start of every descriptor.
namespace tag {
inline constexpr u32 identifier = 0;  // u16
inline constexpr u32 checksum = 4;    // sum of bytes 0-3 and 5-15, modulo 256
inline constexpr u32 size = 16;
}  // namespace tag

// Tag identifiers.
namespace tag_id {
inline constexpr u16 primary_volume = 1;
inline constexpr u16 anchor = 2;
inline constexpr u16 volume_pointer = 3;
inline constexpr u16 partition = 5;
inline constexpr u16 logical_volume = 6;
inline constexpr u16 file_set = 256;
inline constexpr u16 file_identifier = 257;
inline constexpr u16 allocation_extent = 258;
inline constexpr u16 indirect_entry = 259;
inline constexpr u16 file_entry = 261;
inline constexpr u16 extended_attribute_header = 262;
inline constexpr u16 extended_file_entry = 266;
}  // namespace tag_id

// Descriptors are read whole where they fit 512 bytes.
inline constexpr u32 short_descriptor_size = 512;
// The anchor's places: sector 256, the last sector, and 256 sectors before the last.
inline constexpr u32 anchor_sector = 256;

// Extent (extent_ad): length in bytes, location in sectors.
namespace extent {
inline constexpr u32 length = 0;
inline constexpr u32 location = 4;
}  // namespace extent

namespace anchor {
inline constexpr u32 main_sequence = 16;  // extent_ad
}

namespace primary_volume {
inline constexpr u32 volume_identifier = 24;
inline constexpr u32 volume_identifier_size = 32;
inline constexpr u32 recording_time = 376;
}  // namespace primary_volume

namespace volume_pointer {
inline constexpr u32 next_sequence = 20;  // extent_ad
}

namespace partition {
inline constexpr u32 number = 22;   // u16
inline constexpr u32 start = 188;   // sector
inline constexpr u32 length = 192;  // sectors
}  // namespace partition

namespace logical_volume {
inline constexpr u32 identifier = 84;
inline constexpr u32 identifier_size = 128;
inline constexpr u32 block_size = 212;
inline constexpr u32 file_set = 248;  // long_ad of the file set descriptor
inline constexpr u32 map_table_length = 264;
inline constexpr u32 map_count = 268;
inline constexpr u32 maps = 440;
}  // namespace logical_volume

// Partition maps, within the map table.
namespace partition_map {
inline constexpr u32 type = 0;
inline constexpr u32 length = 1;
inline constexpr u32 header_size = 6;  // the least a map can be
inline constexpr u8 type_physical = 1;
inline constexpr u8 type_identified = 2;   // named by an entity identifier
inline constexpr u32 physical_number = 4;  // u16
inline constexpr u32 physical_min_length = 6;
inline constexpr u32 entity_identifier = 5;
inline constexpr u32 entity_identifier_size = 23;
inline constexpr u32 identified_number = 38;  // u16
inline constexpr u32 metadata_file_location = 40;
inline constexpr u32 identified_min_length = 64;
}  // namespace partition_map

namespace file_set {
inline constexpr u32 recording_time = 16;
inline constexpr u32 logical_volume_identifier = 112;
inline constexpr u32 logical_volume_identifier_size = 128;
inline constexpr u32 identifier = 304;
inline constexpr u32 identifier_size = 32;
inline constexpr u32 root = 400;  // long_ad of the root directory's ICB
}  // namespace file_set

namespace file_identifier {
inline constexpr u32 characteristics = 18;
inline constexpr u32 identifier_length = 19;
inline constexpr u32 icb = 20;                        // long_ad
inline constexpr u32 implementation_use_length = 36;  // u16
inline constexpr u32 fixed_size = 38;  // implementation use, identifier and padding follow
inline constexpr u32 alignment = 4;
inline constexpr u8 directory = 0x02;
inline constexpr u8 parent = 0x08;
}  // namespace file_identifier

namespace allocation_extent {
inline constexpr u32 descriptors_length = 20;
inline constexpr u32 descriptors = 24;
}  // namespace allocation_extent

namespace indirect_entry {
inline constexpr u32 icb = 36;  // long_ad
}

// ICB tag fields, shared by file entries and extended file entries.
namespace icb_tag {
inline constexpr u32 file_type = 27;
inline constexpr u32 flags = 34;  // u16
inline constexpr u16 allocation_type_mask = 7;
inline constexpr u16 flag_archive = 0x20;
inline constexpr u16 flag_system = 0x400;
}  // namespace icb_tag

// ICB file types.
namespace file_type {
inline constexpr u8 unspecified = 0;
inline constexpr u8 directory = 4;
inline constexpr u8 regular = 5;
inline constexpr u8 symbolic_link = 12;
inline constexpr u8 virtual_allocation_table = 249;
inline constexpr u8 metadata = 250;
inline constexpr u8 metadata_mirror = 251;
}  // namespace file_type

// Allocation descriptor types, the low bits of the ICB flags.
namespace allocation_type {
inline constexpr u32 short_ad = 0;
inline constexpr u32 long_ad = 1;
inline constexpr u32 extended_ad = 2;
inline constexpr u32 embedded = 3;
}  // namespace allocation_type

namespace file_entry {
inline constexpr u32 modification_time = 84;
inline constexpr u32 extended_attribute_icb = 112;  // long_ad
inline constexpr u32 extended_attributes_length = 168;
inline constexpr u32 allocation_length = 172;
inline constexpr u32 extended_attributes = 176;
}  // namespace file_entry

namespace extended_file_entry {
inline constexpr u32 modification_time = 92;
inline constexpr u32 creation_time = 104;
inline constexpr u32 extended_attribute_icb = 136;  // long_ad
inline constexpr u32 extended_attributes_length = 208;
inline constexpr u32 allocation_length = 212;
inline constexpr u32 extended_attributes = 216;
}  // namespace extended_file_entry

// The extended attribute area: a header descriptor, then attributes one behind the other.
namespace extended_attributes {
inline constexpr u32 header_size = 24;
inline constexpr u32 min_with_header = 28;  // the least area read as starting with a header
// Each attribute: type u32, subtype u8, 3 reserved bytes, attribute length u32.
inline constexpr u32 attribute_type = 0;
inline constexpr u32 attribute_subtype = 4;
inline constexpr u32 attribute_length = 8;
inline constexpr u32 attribute_header_size = 12;
// The file times attribute: data length u32, existence bits u32, then the times, the creation
// time first (existence bit 0).
inline constexpr u32 file_times_type = 5;
inline constexpr u8 file_times_subtype = 1;
inline constexpr u32 file_times_data_length = 0;
inline constexpr u32 file_times_existence = 4;
inline constexpr u32 file_times_first = 8;
inline constexpr u32 file_times_read = 20;  // data length, existence bits, the first time
inline constexpr u32 file_times_min_length = 32;
inline constexpr u32 file_times_min_data = 12;
inline constexpr u32 existence_creation = 1;
}  // namespace extended_attributes

// Allocation descriptors. The extent length's top two bits are the extent type.
namespace ad {
inline constexpr u32 length = 0;
inline constexpr u32 length_mask = 0x3FFFFFFF;
inline constexpr u32 type_shift = 30;
inline constexpr u32 type_next = 3;  // the next extent of allocation descriptors
inline constexpr u32 short_block = 4;
inline constexpr u32 short_size = 8;
inline constexpr u32 long_block = 4;
inline constexpr u32 long_partition = 8;  // u16
inline constexpr u32 long_size = 16;
inline constexpr u32 extended_block = 12;
inline constexpr u32 extended_partition = 16;  // u16
inline constexpr u32 extended_size = 20;
}  // namespace ad

// Timestamp: type and time zone u16 (type in the top 4 bits, a signed 12-bit offset in minutes
// below), year u16, then month, day, hour, minute, second, centiseconds, hundreds of
// microseconds and microseconds, one byte each.
namespace timestamp {
inline constexpr u32 type_and_zone = 0;
inline constexpr u32 year = 2;
inline constexpr u32 month = 4;
inline constexpr u32 day = 5;
inline constexpr u32 hour = 6;
inline constexpr u32 minute = 7;
inline constexpr u32 second = 8;
inline constexpr u32 centiseconds = 9;
inline constexpr u32 hundreds_of_microseconds = 10;
inline constexpr u32 size = 12;
inline constexpr u32 type_local = 1;  // the offset from UTC is recorded
inline constexpr i32 zone_unspecified = -2047;
}  // namespace timestamp

static_assert(tag::checksum < tag::size && anchor::main_sequence == tag::size);
static_assert(primary_volume::volume_identifier + primary_volume::volume_identifier_size <=
              primary_volume::recording_time);
static_assert(primary_volume::recording_time + timestamp::size <= short_descriptor_size);
static_assert(partition::start + 4 == partition::length);
static_assert(logical_volume::identifier + logical_volume::identifier_size ==
              logical_volume::block_size);
static_assert(logical_volume::file_set + ad::long_size == logical_volume::map_table_length &&
              logical_volume::map_count + 4 < logical_volume::maps);
static_assert(partition_map::metadata_file_location + 4 <= partition_map::identified_min_length &&
              partition_map::entity_identifier + partition_map::entity_identifier_size <=
                  partition_map::identified_number);
static_assert(file_set::root + ad::long_size <= short_descriptor_size &&
              file_set::identifier + file_set::identifier_size <= file_set::root);
static_assert(file_identifier::icb + ad::long_size == file_identifier::implementation_use_length &&
              file_identifier::implementation_use_length + 2 == file_identifier::fixed_size);
static_assert(indirect_entry::icb + ad::long_size <= short_descriptor_size);
static_assert(file_entry::allocation_length + 4 == file_entry::extended_attributes &&
              file_entry::extended_attributes_length + 4 == file_entry::allocation_length);
static_assert(extended_file_entry::allocation_length + 4 ==
                  extended_file_entry::extended_attributes &&
              extended_file_entry::extended_attributes_length + 4 ==
                  extended_file_entry::allocation_length);
static_assert(extended_file_entry::creation_time ==
              extended_file_entry::modification_time + timestamp::size);
static_assert(extended_attributes::file_times_read ==
              extended_attributes::file_times_first + timestamp::size);
static_assert(extended_attributes::file_times_min_length ==
              extended_attributes::attribute_header_size + extended_attributes::file_times_read);
static_assert(ad::long_partition + 2 + 6 == ad::long_size &&
              ad::extended_partition + 2 + 2 == ad::extended_size);

// A tag is valid when its identifier is not 0 and its checksum matches.
inline bool tag_is_valid(const u8* t) {
    u32 sum = 0;
    for (u32 i = 0; i < tag::size; ++i)
        if (i != tag::checksum) sum += t[i];
    return load_le16(t + tag::identifier) != 0 && u8(sum) == t[tag::checksum];
}

inline u16 tag_identifier(const u8* t) { return load_le16(t + tag::identifier); }

}  // namespace IsoFs::udf
