// The pieces behind pe_resources.h: the order of the resource list, the tree reader and the
// tree writer.
#pragma once

#include "tools/pe/pe_resources.h"

namespace pe {
// Resource directory tables and their entries.
inline constexpr u32 table_size = 16;
inline constexpr u32 named_count_at = 12;
inline constexpr u32 id_count_at = 14;
inline constexpr u32 entry_size = 8;
inline constexpr u32 entry_target_at = 4;
inline constexpr u32 high_bit = 0x80000000u;  // a name: a text; a target: a subdirectory
// Data entries: {virtual address, size, code page, reserved}.
inline constexpr u32 data_entry_size = 16;
inline constexpr u32 data_size_at = 4;
inline constexpr u32 data_code_page_at = 8;
// Texts: a u16 length, then the UTF-16 units.
inline constexpr u32 text_length_size = 2;
inline constexpr u32 data_alignment = 8;
// Type, name, language.
inline constexpr u32 tree_levels = 3;
}  // namespace pe

// Appends to the editor's list, growing it from the editor's allocator: 14 when that fails.
err_t pe_resource_append(PeResourceEditor& editor, const PeResource& resource);

// Appends every resource of the image's tree, in the tree's order: 11 for a tree that is
// malformed (tables, entries, texts or data outside the section, a level without
// subdirectories or with them below the languages, more entries or text than the section can
// hold without sharing), 14.
err_t pe_tree_read(PeResourceEditor& editor);

// The size of the tree of `count` resources in list order (sorted, unique); above 32 bits when
// it cannot be written.
u64 pe_tree_size(const PeResource* resources, u32 count);
// Writes that tree at `out`, which the image maps at virtual address `address`.
void pe_tree_write(const PeResource* resources, u32 count, u32 address, u8* out);
