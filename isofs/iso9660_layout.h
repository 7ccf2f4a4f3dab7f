// ISO 9660 on-disk layouts: the fields of volume descriptors, directory records and extended
// attribute records that the volume reader uses. Numbers recorded in both byte orders are read
// from their big-endian copy.
#pragma once

#include "base/byte_order.h"
#include "base/disc_sector.h"
#include "base/types.h"

namespace IsoFs::iso9660 {

inline constexpr u32 sector_size = disc_sector_size;

// Volume descriptor (primary, supplementary, enhanced): offsets within its sector.
namespace vd {
inline constexpr u32 volume_identifier = 40;
inline constexpr u32 volume_identifier_size = 32;
inline constexpr u32 escape_sequences = 88;
inline constexpr u32 escape_sequences_size = 32;
inline constexpr u32 root_record = 156;
inline constexpr u32 root_record_size = 34;
inline constexpr u32 creation_date = 813;
inline constexpr u32 modification_date = 830;
inline constexpr u32 date_size = 17;
}  // namespace vd

// Directory record: offsets within the record.
namespace dr {
inline constexpr u32 length = 0;
inline constexpr u32 ea_length = 1;     // extended attribute record length, in sectors
inline constexpr u32 location = 6;      // big-endian copy of the extent location
inline constexpr u32 data_length = 14;  // big-endian copy of the data length
inline constexpr u32 recording_date = 18;
inline constexpr u32 recording_date_size = 7;
inline constexpr u32 flags = 25;
inline constexpr u32 file_unit_size = 26;
inline constexpr u32 interleave_gap = 27;
inline constexpr u32 identifier_length = 32;
inline constexpr u32 identifier = 33;
inline constexpr u32 min_length = 34;  // the fixed part and a 1-byte identifier
inline constexpr u8 flag_directory = 0x02;
}  // namespace dr

// Extended attribute record: offsets within the record.
namespace ear {
inline constexpr u32 creation_date = 10;
inline constexpr u32 modification_date = 27;
inline constexpr u32 fixed_size = 250;  // the fixed part, read whole
}  // namespace ear

static_assert(vd::escape_sequences + vd::escape_sequences_size <= vd::root_record);
static_assert(vd::root_record + dr::ea_length == 157 && vd::root_record + dr::location == 162 &&
              vd::root_record + dr::data_length == 170);
static_assert(dr::min_length == vd::root_record_size && dr::identifier + 1 == dr::min_length);
static_assert(dr::recording_date + dr::recording_date_size == dr::flags);
static_assert(vd::modification_date == vd::creation_date + vd::date_size &&
              vd::modification_date + vd::date_size <= sector_size);
static_assert(ear::modification_date == ear::creation_date + vd::date_size &&
              ear::modification_date + vd::date_size <= ear::fixed_size);

}  // namespace IsoFs::iso9660
