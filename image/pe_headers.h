// The headers of a Windows executable as every user reads them: the host placement through a
// part source, piece by piece; the container writer and the resource writer from the bytes in
// memory. The rules are one set (host_layout.h has the layout): what passes here with its
// alignments is an executable a reader takes for a container's host.
#pragma once

#include "base/types.h"

struct PeHeaders {
    u32 coff_at;  // the "PE\0\0" signature
    u32 optional_at;
    u32 optional_size;
    bool plus;  // PE32+
    u32 directories_at;
    u32 directory_count;
    u32 section_table_at;
    u32 section_count;  // at least 1
    u32 file_alignment;
    u32 section_alignment;
};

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

// The PE header's offset from the 64-byte DOS header; false without "MZ" or for an offset that
// is no multiple of 4.
bool pe_dos_header_parse(const u8* dos, u32* coff_at);
// The headers from the signature on: `headers` holds the `available` bytes of a `file_size`
// file at `coff_at` (more than pe::headers_read_size are not looked at). False for another
// signature, no sections, an optional header whose size is no multiple of 4 or too short for
// 16 directories, another magic, fewer than 16 directories, or a section table beyond the file.
// The alignments are read here and checked by pe_alignments_valid.
bool pe_headers_parse(const u8* headers, u32 available, u32 coff_at, u64 file_size, PeHeaders* out);
// Both steps over an executable's bytes in memory (the alignments unchecked).
bool pe_headers_read(const u8* bytes, u64 size, PeHeaders* out);
// File and section alignment: each a power of two from 4 to 16384.
bool pe_alignments_valid(const PeHeaders& headers);

// A data directory or a section table entry as it is stored.
PeDirectory pe_directory_parse(const u8* entry);
PeSection pe_section_parse(const u8* entry);
// Whether the section's raw data and memory end within 32 bits.
bool pe_section_valid(const PeSection& section);
