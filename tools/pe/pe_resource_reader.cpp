// Resource tree reading.
//
// The tree starts at the resource directory's address and has three levels of tables: types,
// names, languages. A table is 16 bytes (the counts of text and number entries at 12 and 14)
// followed by 8-byte entries {name, target}. A name with the high bit set is the offset of a
// text (a u16 length and that many UTF-16 units), otherwise a number in its low 16 bits; a
// target with the high bit set is the offset of the next table, otherwise of a data entry
// {virtual address, size, code page, reserved}. Offsets count from the tree's start.
//
// Everything read must lie in the raw data of the section that holds the tree's start. The
// levels are fixed (tables above the languages, data entries below), so a table that points
// back at itself or an ancestor ends at the third level. Tables shared between entries are not
// refused, but the entries and texts visited together may not exceed what the section could
// hold without sharing, so the walk is linear in the section's size.
#include "tools/pe/pe_resource_tree.h"

namespace {

struct TreeReader {
    PeResourceEditor& editor;
    const u8* tree;  // the tree's start in the file
    u32 size;        // bytes of the section's raw data from there
    u64 entries_left;
    u64 text_bytes_left;
};

bool fits(const TreeReader& r, u64 at, u64 length) { return at <= r.size && length <= r.size - at; }

err_t read_id(TreeReader& r, u32 name, PeResourceId* id) {
    if ((name & pe::high_bit) == 0) {
        *id = pe_resource_number(u16(name));
        return err::success;
    }
    const u32 at = name & ~pe::high_bit;
    if (!fits(r, at, pe::text_length_size)) return err::bad_format;
    const u32 length = load_le16(r.tree + at);
    const u64 bytes = u64(length) * sizeof(char16_t);
    if (!fits(r, u64(at) + pe::text_length_size, bytes) || bytes > r.text_bytes_left)
        return err::bad_format;
    r.text_bytes_left -= bytes;
    // Copied: the units in the file need not be aligned for char16_t. One more unit keeps an
    // empty text apart from a number.
    auto* text = static_cast<char16_t*>(r.editor.allocator->alloc(u32(bytes) + sizeof(char16_t)));
    if (text == nullptr) return err::out_of_memory;
    for (u32 i = 0; i < length; ++i)
        text[i] = char16_t(load_le16(r.tree + at + pe::text_length_size + 2 * i));
    *id = {text, length, 0};
    return err::success;
}

err_t read_leaf(TreeReader& r, u32 at, PeResource& resource) {
    if (!fits(r, at, pe::data_entry_size)) return err::bad_format;
    const u8* entry = r.tree + at;
    const u32 address = load_le32(entry);
    resource.size = load_le32(entry + pe::data_size_at);
    resource.code_page = load_le32(entry + pe::data_code_page_at);
    resource.data = nullptr;
    if (resource.size != 0) {
        u32 offset = 0;
        if (!pe_file_offset(r.editor.image, address, resource.size, &offset))
            return err::bad_format;
        resource.data = r.editor.image.bytes + offset;
    }
    return pe_resource_append(r.editor, resource);
}

err_t read_table(TreeReader& r, u32 at, u32 level, PeResource& resource) {
    if (!fits(r, at, pe::table_size)) return err::bad_format;
    const u64 count =
        u64(load_le16(r.tree + at + pe::named_count_at)) + load_le16(r.tree + at + pe::id_count_at);
    if (count > r.entries_left || !fits(r, u64(at) + pe::table_size, count * pe::entry_size))
        return err::bad_format;
    r.entries_left -= count;
    PeResourceId* ids[pe::tree_levels] = {&resource.type, &resource.name, &resource.language};
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = r.tree + at + pe::table_size + i * pe::entry_size;
        if (err_t e = read_id(r, load_le32(entry), ids[level])) return e;
        const u32 target = load_le32(entry + pe::entry_target_at);
        const bool table = (target & pe::high_bit) != 0;
        if (table != (level + 1 < pe::tree_levels)) return err::bad_format;
        const err_t e = table ? read_table(r, target & ~pe::high_bit, level + 1, resource)
                              : read_leaf(r, target, resource);
        if (e != err::success) return e;
    }
    return err::success;
}

}  // namespace

err_t pe_tree_read(PeResourceEditor& editor) {
    const PeDirectory directory = editor.image.resources;
    if (directory.address == 0) return err::success;
    u32 offset = 0;
    u32 size = 0;
    if (!pe_section_window(editor.image, directory.address, &offset, &size)) return err::bad_format;
    TreeReader reader{editor, editor.image.bytes + offset, size, size / pe::entry_size, size};
    PeResource resource{};
    return read_table(reader, 0, 0, resource);
}
