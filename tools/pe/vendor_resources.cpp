#include "tools/pe/vendor_resources.h"

#include <string_view>

#include "tools/pe/manifest.h"

err_t vendor_resources_apply(PeResourceEditor& editor, const VendorResources& resources) {
    if (resources.icon != nullptr)
        if (err_t e = pe_icon_set(editor, *resources.icon)) return e;
    if (resources.version != nullptr)
        if (err_t e = pe_version_set(editor, *resources.version)) return e;
    if (resources.execution_level != nullptr)
        if (err_t e = pe_manifest_set_execution_level(editor, resources.execution_level)) return e;
    return err::success;
}

err_t vendor_resources_read(const u8* head, u32 size, malloc_i& allocator, VendorFacts* out) {
    *out = {};
    PeResourceEditor editor{};
    if (err_t e = pe_resources_open_head(head, size, allocator, &editor)) return e;
    VendorFacts facts;
    if (const PeResource* version = pe_resources_find(editor, pe_resource_number(pe_type_version),
                                                      pe_resource_number(pe_version_name)))
        facts.has_version =
            version_resource_read(version->data, version->size, &facts.version) == err::success;
    if (const PeResource* manifest = pe_resources_find(editor, pe_resource_number(pe_type_manifest),
                                                       pe_resource_number(pe_manifest_name))) {
        facts.has_manifest = true;
        facts.execution_level = manifest_execution_level(
            std::string_view(reinterpret_cast<const char*>(manifest->data), manifest->size));
    }
    facts.icon_count = pe_icon_count(editor);
    *out = std::move(facts);
    return err::success;
}
