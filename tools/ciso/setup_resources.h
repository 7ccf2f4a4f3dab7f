// The setup program's own resources as bundle's options give them (--icon, --version-info,
// --execution-level) and as info shows them: the icon, the version resource and the manifest's
// execution level.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"
#include "tools/ciso/args.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/json_writer.h"
#include "tools/pe/vendor_resources.h"

struct SetupResources {
    std::vector<u8> icon_file;
    std::vector<IconImage> icon;  // into icon_file; empty: the stub's icons stay
    bool has_version = false;
    VersionFacts version;
    std::string execution_level;  // empty: the stub's manifest stays

    VendorResources vendor() const;
};

// The options' values, checked: an unknown key, a numeric version that is not up to four
// numbers or an unknown level is wrong usage; an icon file that cannot be read or is no .ico,
// or a level for a stub whose manifest names none, is a failure. Returns exit_success or the
// exit code of what it reported.
int setup_resources_read(CisoContext& context, const CisoArgs& args, const std::string& what_stub,
                         const std::vector<u8>& stub, SetupResources* out);

// info's lines for an executable's version texts, execution level and icon.
std::string setup_resources_text(const VendorFacts& facts);
// The same as members of info's "launcher" object: "version" (null, or "file_version",
// "product_version" as "A.B.C.D" and "strings", an object of the texts in their order),
// "execution_level" (null without a manifest or a level in it) and "icon_images".
void setup_resources_json(JsonWriter& json, const VendorFacts& facts);
