// The headers of a Windows executable (PE32 or PE32+) as the resource writer needs them: where
// the section table and the data directories lie, the alignments, where the sections' raw data
// end, and the resource and certificate directories. Every number is checked against the image
// when it is parsed; the structures point into the caller's bytes.
#pragma once

#include "base/byte_order.h"
#include "base/errors.h"
#include "base/types.h"
#include "image/host_layout.h"
#include "image/pe_headers.h"

inline u64 pe_round_up(u64 value, u32 alignment) {
    return (value + alignment - 1) & ~u64(alignment - 1);
}

// The headers as pe_headers reads them, and what the writer needs besides.
struct PeImage : PeHeaders {
    const u8* bytes;
    u32 size;
    u32 headers_size;
    // The largest end of any section's raw data, at least the headers' size: what follows is
    // the certificate table or other bytes that are no part of the program image.
    u32 sections_end;
    PeDirectory resources;
    PeDirectory certificates;  // size 0: none
};

// 193 (bad_exe_format) when the bytes are no executable this writer can edit: headers that
// pe_headers refuses, alignments a reader refuses or a section alignment below the file
// alignment, more directories than the optional header holds, section data out of the file or
// inside the headers, sections whose addresses overlap or leave 32 bits, a certificate table
// that overlaps the sections or leaves the file.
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
