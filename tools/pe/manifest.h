// The application manifest of an executable (RT_MANIFEST, name 1): the execution level it asks
// Windows for, read and rewritten in the manifest's own text. The manifest is UTF-8 XML; its
// level is the `level` attribute of the requestedExecutionLevel element.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/types.h"
#include "tools/pe/pe_resources.h"

inline constexpr u16 pe_manifest_name = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

// The levels Windows knows, in the order of the rights they ask for.
inline constexpr const char* manifest_execution_levels[] = {"asInvoker", "highestAvailable",
                                                            "requireAdministrator"};

bool manifest_is_execution_level(std::string_view level);

// The level the manifest asks for; empty when it names none (Windows then runs the program as
// the invoker, unless its name looks like an installer's).
std::string manifest_execution_level(std::string_view manifest);

// The manifest with its level replaced by `level`. 11 (bad_format) when the manifest has no
// requestedExecutionLevel element with a quoted level attribute.
err_t manifest_set_execution_level(std::string_view manifest, std::string_view level,
                                   std::string* out);

// Sets the level in the executable's manifest (every language of RT_MANIFEST 1). 1168
// (not_found) when the executable carries no manifest; 11 as above; 14.
err_t pe_manifest_set_execution_level(PeResourceEditor& editor, std::string_view level);
