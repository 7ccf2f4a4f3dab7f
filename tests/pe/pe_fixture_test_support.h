// Tiny executables built in code: headers, sections laid out one after another at the file
// and section alignments, an optional resource tree at the start of one section, appended
// bytes and a certificate table.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

struct FixtureSection {
    std::string name;
    u32 virtual_size;  // 0: the data's size
    std::vector<u8> data;
    u32 characteristics = 0x40000040;  // initialised data, readable
};

// One resource of a hand-made tree: type, name and language as a text (when not empty) or a
// number.
struct FixtureResource {
    std::u16string type_text;
    u16 type;
    std::u16string name_text;
    u16 name;
    u16 language;
    std::string data;
};

struct PeFixture {
    bool plus = false;
    u32 file_alignment = 512;
    u32 section_alignment = 4096;
    u32 headers_size = 1024;
    std::vector<FixtureSection> sections;
    int resource_section = -1;    // the section whose start is the resource tree
    std::vector<u8> overlay;      // behind the sections
    std::vector<u8> certificate;  // behind those, at a multiple of 8, named by directory 4
    u32 symbol_table = 0;         // COFF symbol table pointer

    std::vector<u8> build() const;
};

// Field offsets of a built fixture.
inline constexpr u32 fixture_coff_at = 128;
inline constexpr u32 fixture_optional_at = fixture_coff_at + 24;
u32 fixture_directories_at(const PeFixture& f);
u32 fixture_section_table_at(const PeFixture& f);
// Where section `index` will lie: its virtual address and file offset.
u32 fixture_section_address(const PeFixture& f, u32 index);
u32 fixture_section_offset(const PeFixture& f, u32 index);

// A resource tree of resources in tree order, one name per type and one language per name,
// written without the library, for a section at `address`.
std::vector<u8> fixture_tree(const std::vector<FixtureResource>& resources, u32 address);

// A stub with ".text" (which carries the launcher's marks, as launcher_stub_is_launcher reads
// them), ".rsrc" holding `resources` and, when `rsrc_last` is false, ".reloc" behind it.
PeFixture fixture_stub(const std::vector<FixtureResource>& resources, bool rsrc_last);

u32 load32(const std::vector<u8>& b, u32 at);
u16 load16(const std::vector<u8>& b, u32 at);
void store32(std::vector<u8>& b, u32 at, u32 value);
void store16(std::vector<u8>& b, u32 at, u16 value);
