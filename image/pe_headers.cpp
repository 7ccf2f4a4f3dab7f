// Executable headers.
//
// "MZ" with the PE header offset at 60; "PE\0\0" and the COFF file header (section count,
// optional header size); the optional header, PE32 (magic 0x10B) or PE32+ (0x20B), whose data
// directories follow its fixed fields; then the section table, 40 bytes per section. Every
// offset is computed in 64 bits and checked against the file before it is used, so that the
// section table and the first 16 directories lie in the file once the headers pass.
#include "image/pe_headers.h"

#include "base/byte_order.h"
#include "image/host_layout.h"

namespace {

bool alignment_valid(u32 value) {
    return value >= pe::min_alignment && value <= pe::max_alignment && (value & (value - 1)) == 0;
}

}  // namespace

bool pe_dos_header_parse(const u8* dos, u32* coff_at) {
    *coff_at = load_le32(dos + pe::header_offset_at);
    return load_le16(dos) == pe::dos_magic && *coff_at % pe::header_offset_alignment == 0;
}

bool pe_headers_parse(const u8* headers, u32 available, u32 coff_at, u64 file_size,
                      PeHeaders* out) {
    *out = {};
    if (available < pe::coff_size || load_le32(headers) != pe::signature) return false;
    PeHeaders h{};
    h.coff_at = coff_at;
    h.section_count = load_le16(headers + pe::section_count_at);
    h.optional_size = load_le16(headers + pe::optional_size_at);
    const u64 table = u64(coff_at) + pe::coff_size + h.optional_size;
    const u64 table_end = table + u64(h.section_count) * pe::section_size;
    if (h.section_count == 0 || h.optional_size % pe::optional_size_alignment != 0 ||
        h.optional_size < pe::pe32_min_size || available < pe::coff_size + pe::pe32_min_size ||
        table_end > file_size || table_end > pe::max_end)
        return false;
    h.optional_at = coff_at + pe::coff_size;
    const u8* optional = headers + pe::coff_size;
    const u16 magic = load_le16(optional + pe::magic_at);
    h.plus = magic == pe::magic_pe32_plus;
    if (magic != pe::magic_pe32 && !h.plus) return false;
    if (h.plus && (h.optional_size < pe::pe32_plus_min_size ||
                   available < pe::coff_size + pe::pe32_plus_min_size))
        return false;
    h.directory_count = load_le32(
        optional + (h.plus ? pe::pe32_plus_directory_count_at : pe::pe32_directory_count_at));
    if (h.directory_count < pe::directory_count) return false;
    h.directories_at =
        h.optional_at + (h.plus ? pe::pe32_plus_directories_at : pe::pe32_directories_at);
    h.section_table_at = u32(table);
    h.file_alignment = load_le32(optional + pe::file_alignment_at);
    h.section_alignment = load_le32(optional + pe::section_alignment_at);
    *out = h;
    return true;
}

bool pe_headers_read(const u8* bytes, u64 size, PeHeaders* out) {
    *out = {};
    u32 coff_at;
    if (size < pe::dos_header_size || !pe_dos_header_parse(bytes, &coff_at) || coff_at >= size)
        return false;
    const u64 rest = size - coff_at;
    return pe_headers_parse(bytes + coff_at,
                            rest < pe::headers_read_size ? u32(rest) : pe::headers_read_size,
                            coff_at, size, out);
}

bool pe_alignments_valid(const PeHeaders& headers) {
    return alignment_valid(headers.file_alignment) && alignment_valid(headers.section_alignment);
}

PeDirectory pe_directory_parse(const u8* entry) {
    return {load_le32(entry + pe::directory_address_at),
            load_le32(entry + pe::directory_length_at)};
}

PeSection pe_section_parse(const u8* entry) {
    return {load_le32(entry + pe::virtual_size_at), load_le32(entry + pe::virtual_address_at),
            load_le32(entry + pe::raw_size_at), load_le32(entry + pe::raw_offset_at),
            load_le32(entry + pe::characteristics_at)};
}

bool pe_section_valid(const PeSection& s) {
    return u64(s.raw_offset) + s.raw_size <= pe::max_end &&
           u64(s.virtual_address) + s.virtual_size <= pe::max_end;
}
