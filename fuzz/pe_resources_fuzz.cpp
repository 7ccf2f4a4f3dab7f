// The resource writer on a fuzzed executable: its headers parsed and its resource tree read,
// resources added and replaced, the image written, and the result read back, twice over (the
// second time the tree is the last section and is rewritten in place). What is read back must
// be exactly the edited list, and the written checksum the checksum of the written bytes. The
// readers of a setup program's own resources (version block, icon file, manifest level) run on
// every resource's data, and a version block that reads builds back to the same facts.
//
// Input: flags (bit 0: drop bytes behind the sections), then the executable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/manifest.h"
#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_resources.h"
#include "tools/pe/version_resource.h"

namespace {

constexpr size_t max_image = 1 << 20;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void expect_same(const PeResourceEditor& a, const PeResourceEditor& b) {
    if (a.count != b.count) broken("the written tree holds another number of resources");
    for (u32 i = 0; i < a.count; ++i) {
        const PeResource& x = a.resources[i];
        const PeResource& y = b.resources[i];
        if (pe_resource_compare(x, y) != 0 || x.size != y.size || x.code_page != y.code_page ||
            (x.size != 0 && std::memcmp(x.data, y.data, x.size) != 0))
            broken("a resource changed on its way through the tree");
    }
}

// Writes `editor` and reads the result back into `out`; false when the image cannot be written
// (no room for a section, too large, or bytes behind the sections).
bool write_and_reread(const PeResourceEditor& editor, const PeWriteOptions& options,
                      malloc_i& allocator, PeResourceEditor* out) {
    PeWritten written{};
    const err_t e = pe_resources_write(editor, options, &written);
    if (e != err::success) {
        if (e != err::not_supported && e != err::file_too_large && e != err::more_data)
            broken("an unexpected write error");
        return false;
    }
    const u32 checksum_at = editor.image.optional_at + pe::checksum_at;
    if (pe_checksum(written.bytes, written.size, checksum_at) !=
        load_le32(written.bytes + checksum_at))
        broken("the stored checksum is not the image's");
    if (pe_resources_open(written.bytes, written.size, allocator, out) != err::success)
        broken("the written image does not open");
    expect_same(editor, *out);
    return true;
}

bool same_facts(const VersionFacts& a, const VersionFacts& b) {
    if (a.file_version != b.file_version || a.product_version != b.product_version ||
        a.strings.size() != b.strings.size())
        return false;
    for (size_t i = 0; i < a.strings.size(); ++i)
        if (a.strings[i].key != b.strings[i].key || a.strings[i].value != b.strings[i].value)
            return false;
    return true;
}

// Each resource's data in a block of its own size, so that a read past it is seen.
void read_setup_resources(const PeResourceEditor& editor) {
    for (u32 i = 0; i < editor.count; ++i) {
        const PeResource& r = editor.resources[i];
        const std::vector<u8> data(r.data, r.data + r.size);
        VersionFacts facts;
        if (version_resource_read(data.data(), u32(data.size()), &facts) == err::success) {
            std::vector<u8> built;
            VersionFacts again;
            if (version_resource_build(facts, &built) == err::success &&
                (version_resource_read(built.data(), u32(built.size()), &again) != err::success ||
                 !same_facts(facts, again)))
                broken("a version block does not read back as built");
        }
        std::vector<IconImage> images;
        icon_file_parse(data.data(), u32(data.size()), &images);
        manifest_execution_level(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    pe_icon_count(editor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    if (input.left() > max_image) return 0;
    // A block of exactly the image's size, so that AddressSanitizer sees reads beyond it.
    const std::vector<u8> image = input.bytes(input.left());

    kv_mp_c pool;
    PeResourceEditor editor{};
    if (pe_resources_open(image.data(), u32(image.size()), pool, &editor) != err::success) return 0;
    read_setup_resources(editor);
    const u8 value[] = {'1', 0, 0, 0};
    const PeResource added[] = {
        {pe_resource_text(u"option"), pe_resource_text(u"use_stderr"),
         pe_resource_number(pe_language_default), 0, value, sizeof value},
        {pe_resource_number(pe_type_manifest), pe_resource_number(1),
         pe_resource_number(pe_language_default), 0, value, 2},
    };
    for (const PeResource& r : added)
        if (pe_resources_set(editor, r) != err::success) broken("a resource could not be set");
    if (pe_resources_find(editor, added[0].type, added[0].name) == nullptr)
        broken("a resource set is not found");

    PeWriteOptions options;
    options.drop_overlay = (flags & 1) != 0;
    PeResourceEditor first{};
    PeResourceEditor second{};
    if (write_and_reread(editor, options, pool, &first))
        write_and_reread(first, options, pool, &second);
    return 0;
}
