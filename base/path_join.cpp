/*
 * Joins two texts with exactly one added "\", after dropping at most one separator from each side
 * of the seam.
 */
#include "base/path.h"
#include "base/str.h"

char16_t* path_join(malloc_i& allocator, const char16_t* directory, const char16_t* name) {
    u32 dir_length = str::len(directory);
    if (dir_length > 0 && is_path_separator(directory[dir_length - 1])) --dir_length;
    if (name != nullptr && is_path_separator(name[0])) ++name;
    const u32 name_length = str::len(name);
    // One unit is for the separator and one for the terminator, which the zero-filled block
    // supplies. "a\" and "\b" need 4 units.
    const u64 units = u64(dir_length) + 1 + name_length + 1;
    if (units * sizeof(char16_t) > 0xFFFFFFFFu) return nullptr;
    auto* joined = static_cast<char16_t*>(allocator.alloc(u32(units * sizeof(char16_t))));
    if (joined == nullptr) return nullptr;
    str::move_units(joined, directory, dir_length);
    joined[dir_length] = u'\\';
    str::move_units(joined + dir_length + 1, name, name_length);
    return joined;
}
