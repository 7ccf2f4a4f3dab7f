// Path arithmetic on wide texts. Both "\" and "/" separate components; results use "\".
//
// Vocabulary: the root is a drive 'X:' or a UNC root '\\server\share'; a path is rooted when a
// separator follows its drive root, for every UNC root, and when it starts with a single
// separator (no root). The name is the last component, its extension starts at its last "."
// unless that "." is the name's first unit.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"

constexpr bool is_path_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// 0, or 123 for an empty (or null) path and a malformed UNC root. Every output is optional.
// Without an extension the extension start is the path's length.
err_t path_split(const char16_t* path, u32* root_length, bool* rooted, u32* name_start,
                 u32* extension_start);

// The directory without one trailing separator, "\", and the name without one leading
// separator; an empty directory gives "\" and the name. Null only when the allocator fails.
char16_t* path_join(malloc_i& allocator, const char16_t* directory, const char16_t* name);

// Writes the root (separators as "\"), "\" when rooted, and the components with "." dropped and
// runs of n dots going up n - 1 levels (never above the root; a path without root and not
// rooted keeps the levels it cannot remove as leading "..\"). Returns the units the result
// needs; the buffer holds it, terminated, only when that is below the capacity.
u32 path_normalise(const char16_t* path, u32 root_length, bool rooted, char16_t* buffer,
                   u32 capacity);

// The normalised form of path as a new text; null for a path path_split refuses or when the
// allocator fails.
char16_t* path_normalise_dup(malloc_i& allocator, const char16_t* path);

// An absolute, normalised path: path completed against base (when rooted) or the current
// directory (joined with a base that is not rooted). Null for a malformed path, a path without
// a rooted anchor, or when the allocator fails. A null or empty path means ".".
char16_t* full_path(malloc_i& allocator, const char16_t* base, const char16_t* path);

// The native object name of path: "\??\X:...", "\??\UNC\server\share..." or, for "\\=\rest",
// "\rest". 123 for an empty path, one that cannot be completed, that is neither a drive nor a
// UNC path after completion, or whose name exceeds 65535 bytes; 14 when the allocator fails.
err_t nt_path(malloc_i& allocator, const char16_t* path, char16_t** name);

// The Win32 form of nt_path's "\??\" names, "\\?\X:..." or "\\?\UNC\server\share...", which
// kernel32 takes without its 260-unit path limit. 123 also for a native name of another form.
err_t win32_long_path(malloc_i& allocator, const char16_t* path, char16_t** name);
