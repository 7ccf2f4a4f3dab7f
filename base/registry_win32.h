// Reading text values of the registry.
#pragma once

#include <windows.h>

#include "base/types.h"

// A string or expandable-string value (not expanded) of `key` under `root` (the root itself for
// a null key), cut to the buffer and terminated; an empty text when there is none. Nothing is
// read for a null root. The predefined root keys are never closed.
void registry_read_text(HKEY root, const char16_t* key, const char16_t* value, char16_t* buffer,
                        u32 capacity);
