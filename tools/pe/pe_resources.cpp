// The resource list of an editor: kept sorted in the tree's order, one resource per type, name
// and language, grown from the editor's allocator (a pool keeps the outgrown blocks until it
// dies, which for a list of a few resources costs nothing worth saving).
#include "tools/pe/pe_resources.h"

#include <algorithm>
#include <cstring>

#include "base/str.h"
#include "tools/pe/pe_resource_tree.h"

namespace {

// Capacity grows from here by doubling: 16, 32, 64 and so on.
constexpr u32 initial_capacity = 16;
// The tree stores a text's length in 16 bits in front of its units.
constexpr u32 max_text_length = 0xFFFF;

// Compares by the unsigned value of the units, with no regard to locale. When one text is the
// start of the other the shorter comes first, so "AB" sorts before "ABC".
int compare_units(const char16_t* a, u32 alength, const char16_t* b, u32 blength) {
    const u32 common = alength < blength ? alength : blength;
    for (u32 i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return alength == blength ? 0 : (alength < blength ? -1 : 1);
}

// Touches ASCII letters only: 0x61 becomes 0x41, while a letter such as 0xE4 stays as it is.
char16_t ascii_upper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - 0x20 : unit; }

// A copy of an id as the tree stores it: 87 for an empty or too long text.
err_t stored_id(malloc_i& allocator, const PeResourceId& id, PeResourceId* out) {
    *out = id;
    // A number needs no block of its own, so the plain copy is complete.
    if (id.text == nullptr) return err::success;
    if (id.length == 0 || id.length > max_text_length) return err::invalid_parameter;
    // With the length checked above, the block is at most 131070 bytes and the product cannot
    // wrap.
    auto* text = static_cast<char16_t*>(allocator.alloc(id.length * sizeof(char16_t)));
    if (text == nullptr) return err::out_of_memory;
    for (u32 i = 0; i < id.length; ++i) text[i] = ascii_upper(id.text[i]);
    out->text = text;
    return err::success;
}

// Upper-cases the query only, since pe_resources_set stores its texts upper-cased already. A
// stored text that has lower-case letters therefore matches no query.
bool same_id(const PeResourceId& stored, const PeResourceId& query) {
    if ((stored.text == nullptr) != (query.text == nullptr)) return false;
    if (stored.text == nullptr) return stored.number == query.number;
    if (stored.length != query.length) return false;
    for (u32 i = 0; i < stored.length; ++i)
        if (stored.text[i] != ascii_upper(query.text[i])) return false;
    return true;
}

// Sorts what the tree held and keeps the first of resources that share type, name and language.
void sort_unique(PeResourceEditor& editor) {
    PeResource* begin = editor.resources;
    PeResource* end = begin + editor.count;
    // The sort must be stable: among equal resources the one read first stays in front, and
    // std::unique keeps the first of each run.
    std::stable_sort(begin, end, [](const PeResource& a, const PeResource& b) {
        return pe_resource_compare(a, b) < 0;
    });
    end = std::unique(begin, end, [](const PeResource& a, const PeResource& b) {
        return pe_resource_compare(a, b) == 0;
    });
    editor.count = u32(end - begin);
}

}  // namespace

// The id points at the caller's text and copies nothing, so the text must live as long as the id
// is used.
PeResourceId pe_resource_text(const char16_t* text) { return {text, str::len(text), 0}; }

// Lookup, sorting and the tree writer all depend on this one order; a change here must keep it a
// strict order, or std::lower_bound misses entries and the writer's runs fall apart.
int pe_resource_id_compare(const PeResourceId& a, const PeResourceId& b) {
    if ((a.text == nullptr) != (b.text == nullptr)) return a.text != nullptr ? -1 : 1;
    if (a.text == nullptr) return a.number == b.number ? 0 : (a.number < b.number ? -1 : 1);
    return compare_units(a.text, a.length, b.text, b.length);
}

int pe_resource_compare(const PeResource& a, const PeResource& b) {
    if (int c = pe_resource_id_compare(a.type, b.type)) return c;
    if (int c = pe_resource_id_compare(a.name, b.name)) return c;
    return pe_resource_id_compare(a.language, b.language);
}

// Puts the resource last, whatever its place in the order, and copies neither texts nor data. The
// caller restores the order: open_parsed sorts the whole list, pe_resources_set rotates the one
// entry.
err_t pe_resource_append(PeResourceEditor& editor, const PeResource& resource) {
    if (editor.count == editor.capacity) {
        // Doubled in 64 bits so that a large capacity cannot wrap before the size check below,
        // which keeps the block within the 32-bit size passed to the allocator.
        const u64 capacity = editor.capacity == 0 ? initial_capacity : u64(editor.capacity) * 2;
        if (capacity * sizeof(PeResource) > 0xFFFFFFFFu) return err::out_of_memory;
        auto* grown =
            static_cast<PeResource*>(editor.allocator->alloc(u32(capacity * sizeof(PeResource))));
        // Nothing in the editor has changed yet, so the old list is still valid after a failure.
        if (grown == nullptr) return err::out_of_memory;
        if (editor.count != 0)
            std::memcpy(grown, editor.resources, editor.count * sizeof(PeResource));
        editor.resources = grown;
        editor.capacity = u32(capacity);
    }
    editor.resources[editor.count++] = resource;
    return err::success;
}

namespace {

err_t open_parsed(const PeImage& image, malloc_i& allocator, PeResourceEditor* out) {
    PeResourceEditor editor{};
    editor.allocator = &allocator;
    editor.image = image;
    if (err_t e = pe_tree_read(editor)) return e;
    // The entries arrive in the order of the file, which need not be sorted, while
    // pe_resources_set searches by halves and needs them sorted and unique.
    sort_unique(editor);
    *out = editor;
    return err::success;
}

}  // namespace

err_t pe_resources_open(const u8* bytes, u32 size, malloc_i& allocator, PeResourceEditor* out) {
    *out = {};
    PeImage image{};
    if (err_t e = pe_image_parse(bytes, size, &image)) return e;
    return open_parsed(image, allocator, out);
}

err_t pe_resources_open_head(const u8* bytes, u32 size, malloc_i& allocator,
                             PeResourceEditor* out) {
    *out = {};
    PeImage image{};
    if (err_t e = pe_image_parse_head(bytes, size, &image)) return e;
    return open_parsed(image, allocator, out);
}

// Makes every copy before it touches the list, so a failure leaves the resources as they were.
// Blocks already allocated by then are not given back here.
err_t pe_resources_set(PeResourceEditor& editor, const PeResource& resource) {
    malloc_i& allocator = *editor.allocator;
    PeResource stored = resource;
    if (err_t e = stored_id(allocator, resource.type, &stored.type)) return e;
    if (err_t e = stored_id(allocator, resource.name, &stored.name)) return e;
    if (err_t e = stored_id(allocator, resource.language, &stored.language)) return e;
    if (resource.size != 0) {
        auto* data = static_cast<u8*>(allocator.alloc(resource.size));
        if (data == nullptr) return err::out_of_memory;
        std::memcpy(data, resource.data, resource.size);
        stored.data = data;
    } else {
        // Clears the pointer taken over from the caller, so that an empty resource does not refer
        // to the caller's memory.
        stored.data = nullptr;
    }

    PeResource* begin = editor.resources;
    PeResource* end = begin + editor.count;
    PeResource* at = std::lower_bound(
        begin, end, stored,
        [](const PeResource& a, const PeResource& b) { return pe_resource_compare(a, b) < 0; });
    // The keys are equal, so overwriting the entry in place keeps the order and the count.
    if (at != end && pe_resource_compare(*at, stored) == 0) {
        *at = stored;
        return err::success;
    }
    // Kept as an index because the append may move the list and leave `at` pointing into the old
    // block. With index 1, the list A C D grows to A C D B and the rotation makes it A B C D.
    const u32 index = u32(at - begin);
    if (err_t e = pe_resource_append(editor, stored)) return e;
    // The list may have moved; the new resource is last and goes to its place.
    std::rotate(editor.resources + index, editor.resources + editor.count - 1,
                editor.resources + editor.count);
    return err::success;
}

u32 pe_resources_remove(PeResourceEditor& editor, const PeResourceId& type,
                        const PeResourceId& name) {
    PeResource* begin = editor.resources;
    // std::remove_if keeps the remaining entries in their relative order, so the list stays sorted
    // without another sort.
    PeResource* end = std::remove_if(begin, begin + editor.count, [&](const PeResource& r) {
        return same_id(r.type, type) && same_id(r.name, name);
    });
    const u32 removed = editor.count - u32(end - begin);
    editor.count -= removed;
    return removed;
}

const PeResource* pe_resources_find(const PeResourceEditor& editor, const PeResourceId& type,
                                    const PeResourceId& name) {
    // The list is sorted, so the first match has the first language in tree order. The pointer
    // leads into the list itself: a later set or remove may shift or move what it points at.
    for (u32 i = 0; i < editor.count; ++i) {
        const PeResource& r = editor.resources[i];
        if (same_id(r.type, type) && same_id(r.name, name)) return &r;
    }
    return nullptr;
}

u32 pe_resources_remove_type(PeResourceEditor& editor, const PeResourceId& type) {
    PeResource* begin = editor.resources;
    // As above, the order of what remains is kept; the capacity stays for later additions.
    PeResource* end = std::remove_if(begin, begin + editor.count,
                                     [&](const PeResource& r) { return same_id(r.type, type); });
    const u32 removed = editor.count - u32(end - begin);
    editor.count -= removed;
    return removed;
}
