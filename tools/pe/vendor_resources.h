// What a vendor puts into a setup program beside the launcher's settings: its icon, its version
// resource and the execution level of its manifest; and those read back from an executable.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/pe_resources.h"
#include "tools/pe/version_resource.h"

struct VendorResources {
    const std::vector<IconImage>* icon = nullptr;  // null: the stub's icons stay
    const VersionFacts* version = nullptr;         // null: the stub's version resource stays
    const char* execution_level = nullptr;         // null: the stub's manifest stays as it is
};

// Writes what `resources` names into the editor. Errors of pe_icon_set, pe_version_set and
// pe_manifest_set_execution_level (1168 when a level is asked of an executable without a
// manifest).
err_t vendor_resources_apply(PeResourceEditor& editor, const VendorResources& resources);

struct VendorFacts {
    bool has_version = false;
    VersionFacts version;  // when has_version
    bool has_manifest = false;
    std::string execution_level;  // the manifest's; empty when it names none
    u32 icon_count = 0;           // images of the first icon group
};

// The facts of the executable `head` (its bytes up to at least the end of its sections).
// 193, 11, 14 as pe_resources_open_head; a version resource that is malformed counts as none.
err_t vendor_resources_read(const u8* head, u32 size, malloc_i& allocator, VendorFacts* out);
