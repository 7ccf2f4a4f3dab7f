// The headers of a Windows executable (PE32 or PE32+) as the resource writer needs them: where
// the section table and the data directories lie, the alignments, where the sections' raw data
// end, and the resource and certificate directories. Every number is checked against the image
// when it is parsed; the structures point into the caller's bytes.
#pragma once

#include "base/byte_order.h"
#include "base/errors.h"
#include "base/types.h"

namespace pe {
// The DOS header and the PE signature with the COFF file header.
inline constexpr u16 dos_magic = 0x5A4D;  // "MZ"
inline constexpr u32 dos_header_size = 64;
inline constexpr u32 header_offset_at = 60;
inline constexpr u32 header_offset_alignment = 4;
inline constexpr u32 signature = 0x00004550;  // "PE\0\0"
inline constexpr u32 machine_at = 4;          // from the signature
inline constexpr u16 machine_i386 = 0x14C;
inline constexpr u32 symbol_table_at = 8;     // from the signature
inline constexpr u32 symbol_count_at = 12;
inline constexpr u32 section_count_at = 6;
inline constexpr u32 optional_size_at = 20;
inline constexpr u32 coff_size = 24;  // the signature and the file header
// The optional header; these fields sit at the same offsets in PE32 and PE32+.
inline constexpr u16 magic_pe32 = 0x10B;
inline constexpr u16 magic_pe32_plus = 0x20B;
inline constexpr u32 initialized_size_at = 8;
inline constexpr u32 section_alignment_at = 32;
inline constexpr u32 file_alignment_at = 36;
inline constexpr u32 image_size_at = 56;
inline constexpr u32 headers_size_at = 60;
inline constexpr u32 checksum_at = 64;
inline constexpr u32 pe32_directory_count_at = 92;
inline constexpr u32 pe32_plus_directory_count_at = 108;
inline constexpr u32 directory_size = 8;
inline constexpr u32 directory_count = 16;  // what every linker writes, and what is required
inline constexpr u32 resource_directory = 2;
inline constexpr u32 certificate_directory = 4;  // its address is a file offset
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
inline constexpr u32 min_file_alignment = 4;
inline constexpr u32 max_file_alignment = 65536;
inline constexpr u64 address_limit = u64(1) << 32;
}  // namespace pe

inline u64 pe_round_up(u64 value, u32 alignment) {
    return (value + alignment - 1) & ~u64(alignment - 1);
}

struct PeDirectory {
    u32 address;  // a virtual address, or a file offset for the certificate table; 0: none
    u32 size;
};

struct PeSection {
    u32 virtual_size;
    u32 virtual_address;
    u32 raw_size;
    u32 raw_offset;
    u32 characteristics;
};

struct PeImage {
    const u8* bytes;
    u32 size;
    u32 coff_at;  // the "PE\0\0" signature
    u32 optional_at;
    u32 directories_at;
    u32 section_table_at;
    u32 section_count;
    u32 file_alignment;
    u32 section_alignment;
    u32 headers_size;
    // The largest end of any section's raw data, at least the headers' size: what follows is
    // the certificate table or other bytes that are no part of the program image.
    u32 sections_end;
    PeDirectory resources;
    PeDirectory certificates;  // size 0: none
};

// 193 (bad_exe_format) when the bytes are no executable this writer can edit: a header offset
// that is no multiple of 4, a header or section out of the file, section data inside the
// headers, alignments that are no powers of two, fewer than 16 data directories, sections whose
// addresses overlap or leave 32 bits, a certificate table that overlaps the sections or leaves
// the file.
err_t pe_image_parse(const u8* bytes, u32 size, PeImage* out);
// The same for the head of an executable that ends behind its sections, as the start of a
// container appended to it cuts it: a certificate table, which lies further on, reads as none.
err_t pe_image_parse_head(const u8* bytes, u32 size, PeImage* out);

// Section `index` (below section_count) as its table entry holds it.
PeSection pe_section(const PeImage& image, u32 index);
// How far a section reaches in memory: its virtual size, or its raw size when that is 0.
u32 pe_section_extent(const PeSection& section);
// The data directory `index` (below 16).
PeDirectory pe_directory(const PeImage& image, u32 index);
// The file offset of `size` bytes at virtual address `address` when they lie inside one
// section's raw data; false otherwise.
bool pe_file_offset(const PeImage& image, u32 address, u32 size, u32* offset);
// The raw data of the section holding virtual address `address`, from that address to the end
// of what the file holds for it; false when no section's raw data holds it.
bool pe_section_window(const PeImage& image, u32 address, u32* offset, u32* size);
