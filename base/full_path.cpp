/*
 * Completes a path against a base and normalises the result. full_path splits the path first: one
 * with a full root of its own needs no base, the others get an anchor to stand in front of them.
 * The anchor comes from the base or the current directory, is adjusted to the path's drive or cut
 * to its root, and is joined with what follows the path's root. The result is null when the path
 * cannot be split or no rooted anchor is found.
 */
#include "base/path.h"
#include "base/process_facts_platform.h"
#include "base/str.h"

namespace {

constexpr u32 drive_root_length = 2;

bool is_rooted(const char16_t* path, u32* root_length) {
    bool rooted = false;
    return path_split(path, root_length, &rooted, nullptr, nullptr) == err::success && rooted;
}

// What a relative path is completed against: a rooted base, or the current directory joined
// with a base that is neither empty nor ".".
const char16_t* anchor_of(malloc_i& allocator, const char16_t* base) {
    u32 root_length = 0;
    if (!str::is_empty(base) && is_rooted(base, &root_length))
        return path_normalise_dup(allocator, base);
    const char16_t* current = system_text_alloc(allocator, system_current_directory);
    if (current == nullptr || str::is_empty(base) || str::compare(base, all_units, u".", 1) == 0)
        return current;
    return path_join(allocator, current, base);
}

// For 'X:name': the anchor when it is on drive X, else the drive's own current directory, else
// the drive root itself.
const char16_t* drive_anchor(malloc_i& allocator, const char16_t* path, const char16_t* anchor,
                             u32 anchor_root) {
    // For c:name and the anchor C:\work both roots are two units long and match without regard to
    // case, so name lands under C:\work.
    if (anchor_root == drive_root_length &&
        str::compare_ci(anchor, drive_root_length, path, drive_root_length) == 0)
        return anchor;
    const char16_t drive = path[0];
    const char16_t* current = system_text_alloc(allocator, [drive](char16_t* buffer, u32 capacity) {
        return system_drive_directory(drive, buffer, capacity);
    });
    if (current != nullptr) return current;
    return str::dup(allocator, path, drive_root_length);
}

}  // namespace

char16_t* full_path(malloc_i& allocator, const char16_t* base, const char16_t* path) {
    if (str::is_empty(path)) path = u".";
    u32 root_length = 0;
    bool rooted = false;
    if (path_split(path, &root_length, &rooted, nullptr, nullptr) != err::success) return nullptr;
    if (root_length > 0 && rooted) return path_normalise_dup(allocator, path);

    const char16_t* anchor = anchor_of(allocator, base);
    u32 anchor_root = 0;
    if (anchor == nullptr || !is_rooted(anchor, &anchor_root)) return nullptr;
    // Fully rooted paths have already returned, so a root of two units means X:name. A path that
    // is rooted but has no drive keeps only the anchor's root: \name with the anchor C:\work is
    // joined to C:.
    if (root_length == drive_root_length)
        anchor = drive_anchor(allocator, path, anchor, anchor_root);
    else if (rooted)
        anchor = str::dup(allocator, anchor, anchor_root);
    if (anchor == nullptr) return nullptr;

    const char16_t* joined = path_join(allocator, anchor, path + root_length);
    return joined != nullptr ? path_normalise_dup(allocator, joined) : nullptr;
}
