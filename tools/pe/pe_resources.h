// Editing the resources of a Windows executable (PE32 or PE32+): the existing resource tree is
// read into a list, resources are added, replaced or removed, and a new image is written with
// the tree rebuilt. The resource section is rewritten in place when it is the last section and
// holds nothing else; otherwise the new tree goes into a new last section ".rsrc" and the old
// one stays, unused. A certificate table cannot survive the edit (the signature covers the
// bytes that change) and is dropped; other bytes behind the sections are refused unless the
// caller asks to drop them.
//
// Error codes: 193 (bad_exe_format) for headers that are no valid executable, 11 (bad_format)
// for a malformed resource tree, 234 (more_data) for bytes behind the sections that are no
// certificate table, 50 (not_supported) when a new section is needed and the header area has
// no room for its table entry, 223 (file_too_large) when the new image would leave 32 bits,
// 14 (out_of_memory) when the allocator fails, 87 for invalid arguments.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "tools/pe/pe_image.h"

// A resource type, name or language: a number or a text.
struct PeResourceId {
    const char16_t* text;  // null: the number; otherwise `length` units, no terminator
    u32 length;
    u16 number;
};

inline PeResourceId pe_resource_number(u16 number) { return {nullptr, 0, number}; }
// A zero-terminated text (not null).
PeResourceId pe_resource_text(const char16_t* text);

// Standard numbers.
inline constexpr u16 pe_type_manifest = 24;  // RT_MANIFEST
// The language resource compilers give by default: English (United States).
inline constexpr u16 pe_language_default = 0x409;

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    PeResourceId language;
    u32 code_page;
    const u8* data;
    u32 size;
};

// Orders ids as the tree stores them: texts first by their units, then numbers ascending.
int pe_resource_id_compare(const PeResourceId& a, const PeResourceId& b);
// By type, then name, then language: the list's order.
int pe_resource_compare(const PeResource& a, const PeResource& b);

// An executable being edited. Every block it holds comes from `allocator`; `image` points
// into the caller's bytes, which must outlive it. `resources` is kept in the tree's order:
// types, then names, then languages, each with texts first (ordered by their units) and
// numbers after them in ascending order, one resource per type, name and language.
struct PeResourceEditor {
    malloc_i* allocator;
    PeImage image;
    PeResource* resources;
    u32 count;
    u32 capacity;
};

// Parses the image and reads its resource tree (none when the resource directory is empty).
// 193, 11, 14 as above. Texts are copied; the data of the resources read point into the image.
err_t pe_resources_open(const u8* bytes, u32 size, malloc_i& allocator, PeResourceEditor* out);
// The same over an executable's head (pe_image_parse_head), for reading the resources only.
err_t pe_resources_open_head(const u8* bytes, u32 size, malloc_i& allocator, PeResourceEditor* out);

// Adds `resource`, or replaces the one of the same type, name and language. Texts and data are
// copied; ASCII letters in texts are upper-cased, because the system's lookup upper-cases the
// name it is asked for before comparing it with the stored ones (resource compilers store them
// so). 87 for an empty text or one longer than 65535 units; 14.
err_t pe_resources_set(PeResourceEditor& editor, const PeResource& resource);

// Removes every language of the resource `type`/`name` (texts compared as `set` stores them);
// the number removed.
u32 pe_resources_remove(PeResourceEditor& editor, const PeResourceId& type,
                        const PeResourceId& name);

// Removes every resource of `type`; the number removed.
u32 pe_resources_remove_type(PeResourceEditor& editor, const PeResourceId& type);

// The first resource of `type`/`name` in any language, or null.
const PeResource* pe_resources_find(const PeResourceEditor& editor, const PeResourceId& type,
                                    const PeResourceId& name);

struct PeWriteOptions {
    // Drop bytes behind the sections that are no certificate table (instead of 234).
    bool drop_overlay = false;
};

struct PeWritten {
    u8* bytes;  // from the editor's allocator
    u32 size;
    bool signature_dropped;  // the image had a certificate table
    bool overlay_dropped;    // the image had other bytes behind its sections
};

// Writes the image with the edited resources: the tree rebuilt, data directory 2, the section
// table, SizeOfImage, SizeOfInitializedData and the checksum updated, the certificate directory
// cleared, and a COFF symbol table behind the sections forgotten with those bytes.
err_t pe_resources_write(const PeResourceEditor& editor, const PeWriteOptions& options,
                         PeWritten* out);
