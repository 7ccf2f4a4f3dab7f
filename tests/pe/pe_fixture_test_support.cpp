#include "tests/pe/pe_fixture_test_support.h"

#include <cstring>

#include "base/byte_order.h"

namespace {

// Division makes this work for any alignment but zero: 0x300 with an alignment of 0x200 gives
// 0x400, and 0 stays 0.
u32 round_up(u32 value, u32 alignment) { return (value + alignment - 1) / alignment * alignment; }

// Both sizes include 16 directories of 8 bytes: 112 + 128 = 240 and 96 + 128 = 224.
u32 optional_size(const PeFixture& f) { return f.plus ? 240 : 224; }

}  // namespace

u32 load32(const std::vector<u8>& b, u32 at) { return load_le32(b.data() + at); }
u16 load16(const std::vector<u8>& b, u32 at) { return load_le16(b.data() + at); }
void store32(std::vector<u8>& b, u32 at, u32 value) { store_le32(b.data() + at, value); }
void store16(std::vector<u8>& b, u32 at, u16 value) { store_le16(b.data() + at, value); }

u32 fixture_directories_at(const PeFixture& f) { return fixture_optional_at + (f.plus ? 112 : 96); }
u32 fixture_section_table_at(const PeFixture& f) { return fixture_optional_at + optional_size(f); }

// Sections follow one another from the first alignment step. With an alignment of 0x1000, a first
// section of 0x1234 bytes takes 0x2000, so the second begins at 0x3000. An index equal to the
// section count gives the end of the image.
u32 fixture_section_address(const PeFixture& f, u32 index) {
    u32 address = f.section_alignment;
    for (u32 i = 0; i < index; ++i) {
        const FixtureSection& s = f.sections[i];
        address += round_up(s.virtual_size != 0 ? s.virtual_size : u32(s.data.size()),
                            f.section_alignment);
    }
    return address;
}

// Counts stored bytes and not virtual sizes, so a section without data takes no room in the file.
// The section count as index gives the end of the last section.
u32 fixture_section_offset(const PeFixture& f, u32 index) {
    u32 offset = f.headers_size;
    for (u32 i = 0; i < index; ++i)
        offset += round_up(u32(f.sections[i].data.size()), f.file_alignment);
    return offset;
}

std::vector<u8> PeFixture::build() const {
    const u32 count = u32(sections.size());
    // Headers and sections get their full size at once, filled with zeros, so padding and fields
    // left alone need no further writes.
    std::vector<u8> b(fixture_section_offset(*this, count), 0);
    b[0] = 'M';
    b[1] = 'Z';
    store32(b, 60, fixture_coff_at);
    store32(b, fixture_coff_at, 0x00004550);
    store16(b, fixture_coff_at + 4, plus ? 0x8664 : 0x14C);
    store16(b, fixture_coff_at + 6, u16(count));
    store32(b, fixture_coff_at + 8, symbol_table);
    store16(b, fixture_coff_at + 20, u16(optional_size(*this)));
    const u32 o = fixture_optional_at;
    store16(b, o, plus ? 0x20B : 0x10B);
    store32(b, o + 32, section_alignment);
    store32(b, o + 36, file_alignment);
    store32(b, o + 56, fixture_section_address(*this, count));
    store32(b, o + 60, headers_size);
    store32(b, o + (plus ? 108 : 92), 16);
    for (u32 i = 0; i < count; ++i) {
        const FixtureSection& s = sections[i];
        const u32 entry = fixture_section_table_at(*this) + 40 * i;
        // The name field has eight bytes: a longer name is cut, and a shorter one keeps the zeros
        // behind it.
        std::memcpy(&b[entry], s.name.data(), s.name.size() < 8 ? s.name.size() : 8);
        store32(b, entry + 8, s.virtual_size != 0 ? s.virtual_size : u32(s.data.size()));
        store32(b, entry + 12, fixture_section_address(*this, i));
        store32(b, entry + 16, round_up(u32(s.data.size()), file_alignment));
        store32(b, entry + 20, fixture_section_offset(*this, i));
        store32(b, entry + 36, s.characteristics);
        std::copy(s.data.begin(), s.data.end(), b.begin() + fixture_section_offset(*this, i));
    }
    // A negative index leaves the resource directory empty. Otherwise its entry, the third, is 16
    // bytes into the directories.
    if (resource_section >= 0) {
        store32(b, fixture_directories_at(*this) + 16,
                fixture_section_address(*this, u32(resource_section)));
        store32(b, fixture_directories_at(*this) + 20,
                u32(sections[u32(resource_section)].data.size()));
    }
    b.insert(b.end(), overlay.begin(), overlay.end());
    if (!certificate.empty()) {
        // The certificate table goes last and starts on a multiple of 8. Its directory entry holds
        // a file offset, where the resource entry above holds an address.
        b.resize(round_up(u32(b.size()), 8), 0);
        store32(b, fixture_directories_at(*this) + 32, u32(b.size()));
        store32(b, fixture_directories_at(*this) + 36, u32(certificate.size()));
        b.insert(b.end(), certificate.begin(), certificate.end());
    }
    return b;
}

// Lays out a resource tree for a section that will be loaded at `address`. Nothing is sorted or
// merged: every resource gets its own root entry, even when types repeat, so the caller must list
// them in tree order, named types first.
std::vector<u8> fixture_tree(const std::vector<FixtureResource>& resources, u32 address) {
    // Root table, then per resource a name table and a language table (24 + 24 bytes each
    // with their one entry), then the data entries, the texts and the data.
    const u32 n = u32(resources.size());
    // For one resource the tables begin at 24, the data entries at 72 and the texts at 88.
    const u32 tables = 16 + 8 * n;
    const u32 entries = tables + 48 * n;
    u32 texts = entries + 16 * n;
    u32 data = texts;
    for (const FixtureResource& r : resources)
        data += (r.type_text.empty() ? 0 : 2 + 2 * u32(r.type_text.size())) +
                (r.name_text.empty() ? 0 : 2 + 2 * u32(r.name_text.size()));
    data = round_up(data, 8);
    u32 size = data;
    for (const FixtureResource& r : resources) size += round_up(u32(r.data.size()), 8);
    std::vector<u8> t(size, 0);

    // Returns what a table entry holds for a name: the number itself, or the offset of a stored
    // text with the top bit set. A text is its length and then its units, with no zero, and
    // `texts` moves on to the next free place.
    auto name_of = [&](const std::u16string& text, u16 number) -> u32 {
        if (text.empty()) return number;
        const u32 at = texts;
        store16(t, at, u16(text.size()));
        for (size_t i = 0; i < text.size(); ++i) store16(t, at + 2 + 2 * u32(i), text[i]);
        texts += 2 + 2 * u32(text.size());
        return at | 0x80000000u;
    };
    u32 named = 0;
    for (const FixtureResource& r : resources) named += !r.type_text.empty();
    store16(t, 12, u16(named));
    store16(t, 14, u16(n - named));
    for (u32 i = 0; i < n; ++i) {
        const FixtureResource& r = resources[i];
        const u32 name_table = tables + 48 * i;
        const u32 language_table = name_table + 24;
        store32(t, 16 + 8 * i, name_of(r.type_text, r.type));
        // The top bit says that the offset leads to another table. The language entry below leaves
        // it clear, because it leads to a data entry.
        store32(t, 20 + 8 * i, name_table | 0x80000000u);
        // A table counts named entries at offset 12 and numbered ones at 14.
        store16(t, name_table + (r.name_text.empty() ? 14 : 12), 1);
        store32(t, name_table + 16, name_of(r.name_text, r.name));
        store32(t, name_table + 20, language_table | 0x80000000u);
        store16(t, language_table + 14, 1);
        store32(t, language_table + 16, r.language);
        store32(t, language_table + 20, entries + 16 * i);
        // Data entries hold an address in the loaded image, unlike the offsets within the tree
        // used elsewhere, so the tree fits no other section address.
        store32(t, entries + 16 * i, address + data);
        store32(t, entries + 16 * i + 4, u32(r.data.size()));
        std::memcpy(&t[data], r.data.data(), r.data.size());
        data += round_up(u32(r.data.size()), 8);
    }
    return t;
}

PeFixture fixture_stub(const std::vector<FixtureResource>& resources, bool rsrc_last) {
    PeFixture f;
    std::vector<u8> text(0x300, 0xC3);
    // The launcher's marks: the keys of its message texts, as UTF-16.
    u32 at = 0x10;
    for (const char16_t* mark : {u"error_corrupt_or_incomplete_media", u"error_extracting_media"}) {
        // The keys are stored without their zero unit, and the two bytes skipped after each keep
        // the filler value.
        for (; *mark != 0; ++mark, at += 2) store16(text, at, *mark);
        at += 2;
    }
    f.sections.push_back({".text", 0x1234, text, 0x60000020});
    // The section is added empty and filled afterwards, since the tree needs its address. That
    // address depends on the sections before it, so neither its own data nor .reloc behind it can
    // move it.
    f.sections.push_back({".rsrc", 0, {}});
    if (!rsrc_last) f.sections.push_back({".reloc", 0, std::vector<u8>(0x20, 0x11), 0x42000040});
    f.sections[1].data = fixture_tree(resources, fixture_section_address(f, 1));
    f.resource_section = 1;
    return f;
}
