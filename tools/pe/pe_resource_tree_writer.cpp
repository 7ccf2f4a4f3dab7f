// Resource tree writing, in the layout resource compilers use: the type table, then every
// name table, then every language table, then the data entries, the texts, and the data, each
// piece of data at a multiple of 8. The list is sorted and unique, so each table's entries are
// one run of it: texts first, as the system's lookup, a binary search, expects.
#include <cstring>

#include "tools/pe/pe_resource_tree.h"

namespace {

// Whether resource i starts a new entry of a table at `level` (0 types, 1 names, 2 languages).
bool starts_entry(const PeResource* r, u32 i, u32 level) {
    if (i == 0 || pe_resource_id_compare(r[i].type, r[i - 1].type) != 0) return true;
    return level >= 1 && (level == 2 || pe_resource_id_compare(r[i].name, r[i - 1].name) != 0);
}

// The end of the run from `begin` that shares the ids of the levels above `level` (1 or 2).
u32 run_end(const PeResource* r, u32 count, u32 begin, u32 level) {
    u32 end = begin + 1;
    while (end < count && !starts_entry(r, end, level - 1)) ++end;
    return end;
}

const PeResourceId& id_at(const PeResource& resource, u32 level) {
    return level == 0 ? resource.type : (level == 1 ? resource.name : resource.language);
}

u64 text_size(const PeResourceId& id) {
    return id.text == nullptr ? 0 : pe::text_length_size + u64(id.length) * sizeof(char16_t);
}

struct TreeLayout {
    u32 types;
    u32 names;
    u64 texts;
    u64 data;
};

TreeLayout layout_of(const PeResource* r, u32 count) {
    TreeLayout layout{};
    for (u32 i = 0; i < count; ++i) {
        if (starts_entry(r, i, 0)) {
            ++layout.types;
            layout.texts += text_size(r[i].type);
        }
        if (starts_entry(r, i, 1)) {
            ++layout.names;
            layout.texts += text_size(r[i].name);
        }
        layout.texts += text_size(r[i].language);
        layout.data += pe_round_up(r[i].size, pe::data_alignment);
    }
    return layout;
}

struct TreeWriter {
    const PeResource* resources;
    u8* out;
    u32 texts;  // where the next text goes
};

// The head of the table of the entries at `level` that [begin, end) holds; their number.
u32 write_table(TreeWriter& w, u32 at, u32 begin, u32 end, u32 level) {
    u32 named = 0;
    u32 numbered = 0;
    for (u32 i = begin; i < end; ++i)
        if (i == begin || starts_entry(w.resources, i, level))
            ++(id_at(w.resources[i], level).text != nullptr ? named : numbered);
    store_le16(w.out + at + pe::named_count_at, named);
    store_le16(w.out + at + pe::id_count_at, numbered);
    return named + numbered;
}

void write_entry(TreeWriter& w, u32 at, const PeResourceId& id, u32 target) {
    u32 name = id.number;
    if (id.text != nullptr) {
        name = w.texts | pe::high_bit;
        store_le16(w.out + w.texts, id.length);
        for (u32 i = 0; i < id.length; ++i)
            store_le16(w.out + w.texts + pe::text_length_size + 2 * i, id.text[i]);
        w.texts += u32(text_size(id));
    }
    store_le32(w.out + at, name);
    store_le32(w.out + at + pe::entry_target_at, target);
}

}  // namespace

u64 pe_tree_size(const PeResource* resources, u32 count) {
    const TreeLayout l = layout_of(resources, count);
    const u64 tables = pe::table_size * (1 + u64(l.types) + l.names) +
                       pe::entry_size * (u64(l.types) + l.names + count);
    return pe_round_up(tables + pe::data_entry_size * u64(count) + l.texts, pe::data_alignment) +
           l.data;
}

void pe_tree_write(const PeResource* resources, u32 count, u32 address, u8* out) {
    const TreeLayout l = layout_of(resources, count);
    u32 type_tables = pe::table_size + pe::entry_size * l.types;
    u32 name_tables = type_tables + pe::table_size * l.types + pe::entry_size * l.names;
    const u32 data_entries = name_tables + pe::table_size * l.names + pe::entry_size * count;
    TreeWriter w{resources, out, data_entries + pe::data_entry_size * count};
    u32 data = u32(pe_round_up(w.texts + l.texts, pe::data_alignment));

    write_table(w, 0, 0, count, 0);
    u32 root_entry = pe::table_size;
    u32 type_entry = 0;
    u32 name_entry = 0;
    for (u32 i = 0; i < count; ++i) {
        const PeResource& r = resources[i];
        if (starts_entry(resources, i, 0)) {
            write_entry(w, root_entry, r.type, type_tables | pe::high_bit);
            root_entry += pe::entry_size;
            const u32 names = write_table(w, type_tables, i, run_end(resources, count, i, 1), 1);
            type_entry = type_tables + pe::table_size;
            type_tables += pe::table_size + pe::entry_size * names;
        }
        if (starts_entry(resources, i, 1)) {
            write_entry(w, type_entry, r.name, name_tables | pe::high_bit);
            type_entry += pe::entry_size;
            const u32 languages =
                write_table(w, name_tables, i, run_end(resources, count, i, 2), 2);
            name_entry = name_tables + pe::table_size;
            name_tables += pe::table_size + pe::entry_size * languages;
        }
        const u32 entry = data_entries + pe::data_entry_size * i;
        write_entry(w, name_entry, r.language, entry);
        name_entry += pe::entry_size;
        store_le32(out + entry, address + data);
        store_le32(out + entry + pe::data_size_at, r.size);
        store_le32(out + entry + pe::data_code_page_at, r.code_page);
        if (r.size != 0) std::memcpy(out + data, r.data, r.size);
        data += u32(pe_round_up(r.size, pe::data_alignment));
    }
}
