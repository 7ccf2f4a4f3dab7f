// Executable headers for editing.
//
// The headers up to the section table are read and checked by pe_headers, with the alignment
// rule a reader applies, so that no stub the writer edits is one whose container a reader would
// not find. On top come what rewriting a section needs: the headers' size, every section's raw
// data in the file and behind the headers, ascending addresses. Each number is checked in 64
// bits before it is used, so nothing read later can point outside the bytes.
#include "tools/pe/pe_image.h"

namespace {

// What editing needs of the optional header beyond what pe_headers checks: every directory it
// counts within it, a section alignment not below the file alignment, and the headers' size.
err_t parse_optional(PeImage* image) {
    const u64 directories_end =
        u64(image->directories_at) + u64(image->directory_count) * pe::directory_size;
    if (!pe_alignments_valid(*image) || image->section_alignment < image->file_alignment ||
        directories_end > u64(image->optional_at) + image->optional_size)
        return err::bad_exe_format;
    image->headers_size = load_le32(image->bytes + image->optional_at + pe::headers_size_at);
    return err::success;
}

// Every section's raw data inside the file and behind the headers (so that rewriting a section
// leaves the headers whole), and the sections in ascending, non-overlapping address order (as
// the system's loader requires).
err_t check_sections(PeImage* image) {
    const u64 table_end =
        u64(image->section_table_at) + u64(image->section_count) * pe::section_size;
    if (table_end > image->size || image->headers_size < table_end ||
        image->headers_size > image->size)
        return err::bad_exe_format;
    u64 sections_end = image->headers_size;
    u64 next_address = 0;
    for (u32 i = 0; i < image->section_count; ++i) {
        const PeSection s = pe_section(*image, i);
        const u64 raw_end = u64(s.raw_offset) + s.raw_size;
        const u64 virtual_end = u64(s.virtual_address) + pe_section_extent(s);
        if (s.raw_size != 0 && (s.raw_offset < image->headers_size || raw_end > image->size))
            return err::bad_exe_format;
        if (!pe_section_valid(s) || s.virtual_address < next_address ||
            virtual_end > pe::address_limit)
            return err::bad_exe_format;
        next_address = virtual_end;
        if (s.raw_size != 0 && raw_end > sections_end) sections_end = raw_end;
    }
    image->sections_end = u32(sections_end);
    return err::success;
}

// `head`: the bytes end behind the sections, so a certificate table cannot be checked.
err_t parse(const u8* bytes, u32 size, bool head, PeImage* out) {
    *out = {};
    PeImage image{};
    if (!pe_headers_read(bytes, size, &image)) return err::bad_exe_format;
    image.bytes = bytes;
    image.size = size;
    if (err_t e = parse_optional(&image)) return e;
    if (err_t e = check_sections(&image)) return e;

    image.resources = pe_directory(image, pe::resource_directory);
    image.certificates = pe_directory(image, pe::certificate_directory);
    if (image.certificates.size == 0 || head) {
        image.certificates = {};
    } else if (image.certificates.address < image.sections_end ||
               u64(image.certificates.address) + image.certificates.size > size) {
        return err::bad_exe_format;
    }
    *out = image;
    return err::success;
}

}  // namespace

err_t pe_image_parse(const u8* bytes, u32 size, PeImage* out) {
    return parse(bytes, size, false, out);
}

err_t pe_image_parse_head(const u8* bytes, u32 size, PeImage* out) {
    return parse(bytes, size, true, out);
}

PeSection pe_section(const PeImage& image, u32 index) {
    return pe_section_parse(image.bytes + image.section_table_at + index * pe::section_size);
}

u32 pe_section_extent(const PeSection& section) {
    return section.virtual_size != 0 ? section.virtual_size : section.raw_size;
}

PeDirectory pe_directory(const PeImage& image, u32 index) {
    return pe_directory_parse(image.bytes + image.directories_at + index * pe::directory_size);
}

bool pe_section_window(const PeImage& image, u32 address, u32* offset, u32* size) {
    for (u32 i = 0; i < image.section_count; ++i) {
        const PeSection s = pe_section(image, i);
        // Only what the file holds: the rest of a section is zeros in memory.
        const u32 held = s.raw_size < pe_section_extent(s) ? s.raw_size : pe_section_extent(s);
        if (address >= s.virtual_address && address - s.virtual_address < held) {
            *offset = s.raw_offset + (address - s.virtual_address);
            *size = held - (address - s.virtual_address);
            return true;
        }
    }
    return false;
}

bool pe_file_offset(const PeImage& image, u32 address, u32 size, u32* offset) {
    u32 available = 0;
    return pe_section_window(image, address, offset, &available) && size <= available;
}
