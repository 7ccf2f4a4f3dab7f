// Writing the edited image.
//
// The resource tree goes where the old one was when that is the last section, starts at the
// section's start and shares it with nothing another data directory points at: that section
// is rewritten and the file ends behind it. Otherwise the tree becomes a new section ".rsrc"
// behind all others, at the next file and section alignment; its table entry needs 40 zero
// bytes between the section table and both the end of the headers and the first section's
// data. The old section stays where it is, unused, and a ".rsrc" among them is renamed
// ".oldrsrc". Everything in front of the rewritten section is copied as it is; the bytes behind
// the sections (the certificate table, a COFF symbol table, anything appended) are not.
#include <cstring>

#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_resource_tree.h"

namespace {

constexpr char section_name[pe::section_name_size] = ".rsrc";
// The old resource section once a new one replaces it: tools that find the tree by the section's
// name (objdump does) must not take the unused one.
constexpr char unused_name[pe::section_name_size] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};
constexpr u32 max_sections = 0xFFFF;
constexpr u32 max_tree_size = 0x7FFFFFFF;  // table offsets keep the high bit for themselves
constexpr u32 certificate_alignment = 8;   // a certificate table starts at a multiple of 8

// Where the new tree goes.
struct Placement {
    bool in_place;
    u32 section;  // the index of its section entry
    u32 address;
    u32 raw_offset;
    u32 replaced_raw_size;  // of the rewritten section; 0 for a new one
    u32 characteristics;
};

// Bytes behind the sections other than the certificate table and the padding in front of it.
bool has_overlay(const PeImage& image) {
    const PeDirectory& c = image.certificates;
    if (c.size == 0) return image.size > image.sections_end;
    return c.address > pe_round_up(image.sections_end, certificate_alignment) ||
           u64(c.address) + c.size < image.size;
}

bool last_section_replaceable(const PeImage& image) {
    if (image.section_count == 0) return false;
    const u32 last = image.section_count - 1;
    const PeSection s = pe_section(image, last);
    if (s.raw_size == 0 || image.resources.address != s.virtual_address ||
        s.raw_offset + s.raw_size != image.sections_end)
        return false;
    for (u32 i = 0; i < last; ++i) {
        const PeSection other = pe_section(image, i);
        if (other.raw_size != 0 && other.raw_offset + other.raw_size > s.raw_offset) return false;
    }
    for (u32 d = 0; d < pe::directory_count; ++d) {
        if (d == pe::resource_directory || d == pe::certificate_directory) continue;
        const u32 address = pe_directory(image, d).address;
        if (address >= s.virtual_address && address - s.virtual_address < pe_section_extent(s))
            return false;
    }
    return true;
}

// Room for one more section table entry: 50 when there is none.
err_t new_section_entry(const PeImage& image, u32* entry) {
    const u32 table_end = image.section_table_at + image.section_count * pe::section_size;
    u64 limit = image.headers_size;
    for (u32 i = 0; i < image.section_count; ++i) {
        const PeSection s = pe_section(image, i);
        if (s.raw_size != 0 && s.raw_offset < limit) limit = s.raw_offset;
    }
    if (image.section_count == max_sections || u64(table_end) + pe::section_size > limit)
        return err::not_supported;
    for (u32 i = 0; i < pe::section_size; ++i)
        if (image.bytes[table_end + i] != 0) return err::not_supported;
    *entry = table_end;
    return err::success;
}

err_t place(const PeImage& image, Placement* out) {
    if (last_section_replaceable(image)) {
        const u32 last = image.section_count - 1;
        const PeSection s = pe_section(image, last);
        *out = {true, last, s.virtual_address, s.raw_offset, s.raw_size, s.characteristics};
        return err::success;
    }
    u32 entry = 0;
    if (err_t e = new_section_entry(image, &entry)) return e;
    u64 memory_end = image.headers_size;
    if (image.section_count != 0) {
        const PeSection s = pe_section(image, image.section_count - 1);
        const u32 extent = pe_section_extent(s);
        memory_end = u64(s.virtual_address) + (extent != 0 ? extent : 1);
    }
    const u64 image_size = load_le32(image.bytes + image.optional_at + pe::image_size_at);
    if (image_size > memory_end) memory_end = image_size;
    const u64 address = pe_round_up(memory_end, image.section_alignment);
    const u64 raw_offset = pe_round_up(image.sections_end, image.file_alignment);
    if (address >= pe::address_limit || raw_offset >= pe::address_limit) return err::file_too_large;
    *out = {false,
            image.section_count,
            u32(address),
            u32(raw_offset),
            0,
            pe::initialized_data | pe::memory_read};
    return err::success;
}

// The bytes of the old image in front of the new tree.
u32 kept_size(const PeImage& image, const Placement& p) {
    return p.in_place ? p.raw_offset : image.sections_end;
}

u32 initialized_size(const PeImage& image, const Placement& p, u32 raw_size) {
    i64 size = load_le32(image.bytes + image.optional_at + pe::initialized_size_at);
    if ((p.characteristics & pe::initialized_data) != 0)
        size += i64(raw_size) - p.replaced_raw_size;
    return size < 0 ? 0 : (size > i64(0xFFFFFFFF) ? 0xFFFFFFFFu : u32(size));
}

// Renames the section ".rsrc" that held the old tree.
void retire_old_section(const PeImage& image, u8* out) {
    const u32 address = image.resources.address;
    for (u32 i = 0; i < image.section_count; ++i) {
        const PeSection s = pe_section(image, i);
        u8* name = out + image.section_table_at + i * pe::section_size;
        if (address != 0 && address >= s.virtual_address &&
            address - s.virtual_address < pe_section_extent(s) &&
            std::memcmp(name, section_name, sizeof section_name) == 0)
            std::memcpy(name, unused_name, sizeof unused_name);
    }
}

void write_headers(const PeImage& image, const Placement& p, u32 tree_size, u32 raw_size, u8* out) {
    u8* entry = out + image.section_table_at + p.section * pe::section_size;
    if (!p.in_place) {
        retire_old_section(image, out);
        std::memcpy(entry, section_name, sizeof section_name);
        store_le32(entry + pe::virtual_address_at, p.address);
        store_le32(entry + pe::raw_offset_at, p.raw_offset);
        store_le32(entry + pe::characteristics_at, p.characteristics);
        store_le16(out + image.coff_at + pe::section_count_at, image.section_count + 1);
    }
    store_le32(entry + pe::virtual_size_at, tree_size);
    store_le32(entry + pe::raw_size_at, raw_size);

    u8* directories = out + image.directories_at;
    store_le32(directories + pe::resource_directory * pe::directory_size, p.address);
    store_le32(directories + pe::resource_directory * pe::directory_size + 4, tree_size);
    store_le32(directories + pe::certificate_directory * pe::directory_size, 0);
    store_le32(directories + pe::certificate_directory * pe::directory_size + 4, 0);
    // A symbol table that lay behind what is kept is gone with those bytes.
    u8* coff = out + image.coff_at;
    if (load_le32(coff + pe::symbol_table_at) >= kept_size(image, p)) {
        store_le32(coff + pe::symbol_table_at, 0);
        store_le32(coff + pe::symbol_count_at, 0);
    }
    u8* optional = out + image.optional_at;
    store_le32(optional + pe::image_size_at,
               u32(pe_round_up(u64(p.address) + tree_size, image.section_alignment)));
    store_le32(optional + pe::initialized_size_at, initialized_size(image, p, raw_size));
}

}  // namespace

err_t pe_resources_write(const PeResourceEditor& editor, const PeWriteOptions& options,
                         PeWritten* out) {
    *out = {};
    const PeImage& image = editor.image;
    const bool overlay = has_overlay(image);
    if (overlay && !options.drop_overlay) return err::more_data;
    const u64 tree_size = pe_tree_size(editor.resources, editor.count);
    if (tree_size > max_tree_size) return err::file_too_large;
    Placement p{};
    if (err_t e = place(image, &p)) return e;
    const u64 raw_size = pe_round_up(tree_size, image.file_alignment);
    const u64 file_size = p.raw_offset + raw_size;
    if (file_size > 0xFFFFFFFFu ||
        p.address + pe_round_up(tree_size, image.section_alignment) > pe::address_limit)
        return err::file_too_large;

    auto* bytes = static_cast<u8*>(editor.allocator->alloc(u32(file_size)));
    if (bytes == nullptr) return err::out_of_memory;
    // A new section starts behind the old ones' data at the file alignment: zeros between.
    std::memcpy(bytes, image.bytes, kept_size(image, p));
    pe_tree_write(editor.resources, editor.count, p.address, bytes + p.raw_offset);
    write_headers(image, p, u32(tree_size), u32(raw_size), bytes);
    const u32 checksum_at = image.optional_at + pe::checksum_at;
    store_le32(bytes + checksum_at, pe_checksum(bytes, u32(file_size), checksum_at));
    *out = {bytes, u32(file_size), image.certificates.size != 0, overlay};
    return err::success;
}
