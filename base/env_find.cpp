// Look-up of a variable in an array of "name=value" environment entries.
#include "base/str.h"

namespace str {

const char16_t* env_find(const char16_t* const* entries, const char16_t* name) {
    const u32 name_len = len(name);
    for (u32 i = 0; entries != nullptr && entries[i] != nullptr; ++i) {
        const char16_t* entry = entries[i];
        // The per-drive current directories of a process environment ("=C:=C:\dir") begin
        // with '=', which is part of their name.
        const u32 skip = entry[0] == u'=' ? 1 : 0;
        const char16_t* equals = find_cp(entry + skip, all_units, u'=');
        const u32 entry_name_len = equals != nullptr ? u32(equals - entry) : len(entry);
        if (entry_name_len == name_len && compare_ci(entry, entry_name_len, name, all_units) == 0)
            return equals != nullptr ? equals + 1 : entry + entry_name_len;
    }
    return nullptr;
}

}  // namespace str
