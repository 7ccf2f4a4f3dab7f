// Executable headers.
//
// "MZ" with the PE header offset at 60; "PE\0\0" and the COFF file header (section count,
// optional header size); the optional header, PE32 (magic 0x10B) or PE32+ (0x20B), whose data
// directories follow its fixed fields; then the section table, 40 bytes per section. Each
// number is checked in 64 bits before it is used, so nothing read later can point outside
// the bytes.
#include "tools/pe/pe_image.h"

namespace {

constexpr u32 pe32_directories_at = 96;
constexpr u32 pe32_plus_directories_at = 112;
static_assert(pe32_directories_at == pe::pe32_directory_count_at + 4);
static_assert(pe32_plus_directories_at == pe::pe32_plus_directory_count_at + 4);
static_assert(pe32_directories_at + pe::directory_count * pe::directory_size == 224);
static_assert(pe32_plus_directories_at + pe::directory_count * pe::directory_size == 240);

bool power_of_two(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

// The optional header: its kind, alignments and directories.
err_t parse_optional(const u8* bytes, u32 optional_size, PeImage* image) {
    const u8* optional = bytes + image->optional_at;
    if (optional_size < 2) return err::bad_exe_format;
    const u16 magic = load_le16(optional);
    if (magic != pe::magic_pe32 && magic != pe::magic_pe32_plus) return err::bad_exe_format;
    const bool plus = magic == pe::magic_pe32_plus;
    const u32 directories_at = plus ? pe32_plus_directories_at : pe32_directories_at;
    if (optional_size < directories_at + pe::directory_count * pe::directory_size)
        return err::bad_exe_format;
    const u64 directories = load_le32(
        optional + (plus ? pe::pe32_plus_directory_count_at : pe::pe32_directory_count_at));
    if (directories < pe::directory_count ||
        directories_at + directories * pe::directory_size > optional_size)
        return err::bad_exe_format;
    image->directories_at = image->optional_at + directories_at;
    image->file_alignment = load_le32(optional + pe::file_alignment_at);
    image->section_alignment = load_le32(optional + pe::section_alignment_at);
    image->headers_size = load_le32(optional + pe::headers_size_at);
    if (!power_of_two(image->file_alignment) || image->file_alignment < pe::min_file_alignment ||
        image->file_alignment > pe::max_file_alignment || !power_of_two(image->section_alignment) ||
        image->section_alignment < image->file_alignment)
        return err::bad_exe_format;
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
        if (s.virtual_address < next_address || virtual_end > pe::address_limit)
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
    image.bytes = bytes;
    image.size = size;
    if (size < pe::dos_header_size || load_le16(bytes) != pe::dos_magic) return err::bad_exe_format;
    image.coff_at = load_le32(bytes + pe::header_offset_at);
    if (image.coff_at % pe::header_offset_alignment != 0 ||
        u64(image.coff_at) + pe::coff_size > size ||
        load_le32(bytes + image.coff_at) != pe::signature)
        return err::bad_exe_format;
    const u8* coff = bytes + image.coff_at;
    image.section_count = load_le16(coff + pe::section_count_at);
    const u32 optional_size = load_le16(coff + pe::optional_size_at);
    image.optional_at = image.coff_at + pe::coff_size;
    if (u64(image.optional_at) + optional_size > size) return err::bad_exe_format;
    if (err_t e = parse_optional(bytes, optional_size, &image)) return e;
    image.section_table_at = image.optional_at + optional_size;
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
    const u8* s = image.bytes + image.section_table_at + index * pe::section_size;
    return {load_le32(s + pe::virtual_size_at), load_le32(s + pe::virtual_address_at),
            load_le32(s + pe::raw_size_at), load_le32(s + pe::raw_offset_at),
            load_le32(s + pe::characteristics_at)};
}

u32 pe_section_extent(const PeSection& section) {
    return section.virtual_size != 0 ? section.virtual_size : section.raw_size;
}

PeDirectory pe_directory(const PeImage& image, u32 index) {
    const u8* d = image.bytes + image.directories_at + index * pe::directory_size;
    return {load_le32(d), load_le32(d + 4)};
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
