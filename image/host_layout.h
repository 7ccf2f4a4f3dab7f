// The host files a container part sits in, as named offsets: a Windows executable (PE32 or
// PE32+) and a cabinet host. All integers are little-endian.
//
//   executable: DOS header (64, "MZ", the PE header offset at 60) ... "PE\0\0" and the COFF file
//               header (24) | optional header (its fixed fields, then the data directories) |
//               section table (40 per section) ... sections' raw data | [certificate table]
//   cabinet:    a 192-byte head, "MSCF" with "cabstub1" at 176, then the part
//
// The checks live in pe_headers (the headers every user reads), host_placement (where a reader
// finds the part) and, for editing, tools/pe.
#pragma once

#include "base/types.h"

namespace pe {
// The DOS header.
inline constexpr u16 dos_magic = 0x5A4D;  // "MZ"
inline constexpr u32 dos_header_size = 64;
inline constexpr u32 header_offset_at = 60;
inline constexpr u32 header_offset_alignment = 4;
// From the signature: the COFF file header.
inline constexpr u32 signature = 0x00004550;  // "PE\0\0"
inline constexpr u32 machine_at = 4;
inline constexpr u16 machine_i386 = 0x14C;
inline constexpr u32 section_count_at = 6;
inline constexpr u32 symbol_table_at = 8;
inline constexpr u32 symbol_count_at = 12;
inline constexpr u32 optional_size_at = 20;
inline constexpr u32 coff_size = 24;  // the signature and the file header
inline constexpr u32 optional_size_alignment = 4;
static_assert(symbol_count_at + 8 == optional_size_at && optional_size_at + 4 == coff_size);
// The optional header; these fields sit at the same offsets in PE32 and PE32+.
inline constexpr u32 magic_at = 0;
inline constexpr u16 magic_pe32 = 0x10B;
inline constexpr u16 magic_pe32_plus = 0x20B;
inline constexpr u32 initialized_size_at = 8;
inline constexpr u32 section_alignment_at = 32;
inline constexpr u32 file_alignment_at = 36;
inline constexpr u32 image_size_at = 56;
inline constexpr u32 headers_size_at = 60;
inline constexpr u32 checksum_at = 64;
// Where PE32 and PE32+ differ: the directory count and the directories behind it.
inline constexpr u32 pe32_directory_count_at = 92;
inline constexpr u32 pe32_plus_directory_count_at = 108;
inline constexpr u32 pe32_directories_at = 96;
inline constexpr u32 pe32_plus_directories_at = 112;
inline constexpr u32 directory_size = 8;
// A directory's address is a virtual address, but the certificate table's a file offset.
inline constexpr u32 directory_address_at = 0;
inline constexpr u32 directory_length_at = 4;
inline constexpr u32 directory_count = 16;  // what every linker writes, and what is required
inline constexpr u32 resource_directory = 2;
inline constexpr u32 certificate_directory = 4;
inline constexpr u32 pe32_min_size = 224;  // the optional header with 16 directories
inline constexpr u32 pe32_plus_min_size = 240;
static_assert(pe32_directories_at == pe32_directory_count_at + 4);
static_assert(pe32_plus_directories_at == pe32_plus_directory_count_at + 4);
static_assert(pe32_directories_at + directory_count * directory_size == pe32_min_size);
static_assert(pe32_plus_directories_at + directory_count * directory_size == pe32_plus_min_size);
static_assert(pe32_min_size % optional_size_alignment == 0 &&
              pe32_plus_min_size % optional_size_alignment == 0);
// What a reader of the headers looks at from the signature on: the file header and the
// optional header up to its 16th directory.
inline constexpr u32 headers_read_size = coff_size + pe32_plus_min_size;
// Both alignments are powers of two in this range. A reader finds a container only in an
// executable that keeps to it, so nothing else is accepted as a host or edited as a stub.
inline constexpr u32 min_alignment = 4;
inline constexpr u32 max_alignment = 16384;
// Section table entries.
inline constexpr u32 section_size = 40;
inline constexpr u32 section_name_size = 8;
inline constexpr u32 virtual_size_at = 8;
inline constexpr u32 virtual_address_at = 12;
inline constexpr u32 raw_size_at = 16;
inline constexpr u32 raw_offset_at = 20;
inline constexpr u32 characteristics_at = 36;
inline constexpr u32 initialized_data = 0x40;  // IMAGE_SCN_CNT_INITIALIZED_DATA
inline constexpr u32 memory_read = 0x40000000;
static_assert(section_name_size == virtual_size_at && raw_offset_at + 16 == characteristics_at &&
              characteristics_at + 4 == section_size);
// Addresses and file offsets are 32-bit: every end is at most this.
inline constexpr u64 max_end = 0xFFFFFFFFu;
inline constexpr u64 address_limit = max_end + 1;
// Certificate table entries {u32 length, u16 revision, u16 type, ...}, each at the next
// multiple of 8; the table's offset and size are multiples of 4.
inline constexpr u32 certificate_alignment = 4;
inline constexpr u32 certificate_head_size = 8;
inline constexpr u32 certificate_length_at = 0;
inline constexpr u32 certificate_revision_at = 4;
inline constexpr u32 certificate_type_at = 6;
inline constexpr u32 certificate_entry_alignment = 8;
static_assert(certificate_type_at + 2 == certificate_head_size);
}  // namespace pe

namespace cab {
inline constexpr u32 magic = 0x4643534D;  // "MSCF"
inline constexpr u32 head_size = 192;     // also where the part's region starts
inline constexpr u32 region_end_at = 44;
// Without a second region start, the second region lies this u32 plus 32 bytes behind the end.
inline constexpr u32 second_distance_at = 48;
inline constexpr u32 second_distance_extra = 32;
inline constexpr u32 stub_tag_at = 176;
inline constexpr char stub_tag[] = "cabstub1";
inline constexpr u32 second_start_at = 184;
inline constexpr u64 max_field = 0xFFFFFFFFu;
static_assert(stub_tag_at + sizeof stub_tag - 1 == second_start_at && second_start_at < head_size);
}  // namespace cab
