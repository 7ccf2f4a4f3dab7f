/*
 * Finds the boundaries of a path's parts in one call, without changing or copying the text. The
 * root is settled first, because the searches for the name and the extension must not reach into
 * it. Outputs are written only on success.
 */
#include "base/path.h"
#include "base/str.h"

namespace {

// Units of the run of non-separators starting at text.
u32 component_length(const char16_t* text) {
    u32 n = 0;
    while (text[n] != 0 && !is_path_separator(text[n])) ++n;
    return n;
}

struct root_t {
    u32 length;
    bool rooted;
};

// '\\server\share': two separators, a server name, a separator and a share name, each name
// at least one unit long.
bool unc_root(const char16_t* path, root_t* root) {
    // The caller has checked both leading separators, so path + 2 is within the text. For
    // "\\srv\share\x" the server has 3 units, the share starts at 6 and the root is 11 long.
    const u32 server = component_length(path + 2);
    if (server == 0 || !is_path_separator(path[2 + server])) return false;
    const u32 share_at = 2 + server + 1;
    const u32 share = component_length(path + share_at);
    if (share == 0) return false;
    *root = {share_at + share, true};
    return true;
}

}  // namespace

err_t path_split(const char16_t* path, u32* root_length, bool* rooted, u32* name_start,
                 u32* extension_start) {
    const u32 length = str::len(path);
    if (length == 0) return err::invalid_name;

    root_t root = {0, false};
    if (is_path_separator(path[0]) && is_path_separator(path[1])) {
        if (!unc_root(path, &root)) return err::invalid_name;
    } else if (str::is_ascii_letter(path[0]) && path[1] == u':') {
        // "C:x" has the same root as "C:\x" but is not rooted.
        root = {2, is_path_separator(path[2])};
    } else {
        root.rooted = is_path_separator(path[0]);
    }

    u32 name = root.length;
    for (u32 i = root.length; i < length; ++i)
        if (is_path_separator(path[i])) name = i + 1;
    u32 extension = length;
    // Stopping above name + 1 keeps a leading "." in the name, so ".cfg" has no extension. In
    // "C:\dir\file.txt" the name starts at 7 and the extension at 11.
    for (u32 i = length; i > name + 1; --i)
        if (path[i - 1] == u'.') {
            extension = i - 1;
            break;
        }

    if (root_length != nullptr) *root_length = root.length;
    if (rooted != nullptr) *rooted = root.rooted;
    if (name_start != nullptr) *name_start = name;
    if (extension_start != nullptr) *extension_start = extension;
    return err::success;
}
