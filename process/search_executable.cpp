/*
 * Tries a name under one directory after another and stops at the first that yields an existing
 * non-directory. The public function owns a scratch pool, from which the candidate paths and list
 * elements are taken. Because a hit points into that pool, it is copied to the caller's allocator
 * before the pool goes away.
 */
#include "process/search_executable.h"

#include "base/file_ops.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "base/str.h"

namespace {

constexpr char16_t list_separator = u';';

// The candidate under `directory` when it exists and is no directory; null otherwise.
const char16_t* accepted(malloc_i& scratch, const char16_t* directory, const char16_t* name) {
    const char16_t* candidate = full_path(scratch, directory, name);
    bool is_directory = false;
    // A null candidate has to be caught first, since path_stat needs a path; a directory that
    // happens to bear the name does not end the search.
    if (candidate == nullptr || path_stat(candidate, &is_directory) != err::success || is_directory)
        return nullptr;
    return candidate;
}

// The first accepted candidate under the non-empty elements of the list.
const char16_t* search_list(malloc_i& scratch, const char16_t* list, const char16_t* name) {
    for (const char16_t* element = str::or_empty(list); *element != 0;) {
        const char16_t* end = str::find_cp(element, all_units, list_separator);
        const u32 length = end != nullptr ? u32(end - element) : str::len(element);
        if (length > 0) {
            const char16_t* directory = str::dup(scratch, element, length);
            const char16_t* found =
                directory != nullptr ? accepted(scratch, directory, name) : nullptr;
            if (found != nullptr) return found;
        }
        // Steps over the separator, or onto the terminator after the last element, which ends the
        // loop. In "C:\a;;D:\b" the elements start at 0, 5 and 6; the one at 5 has length 0 and is
        // skipped.
        element += end != nullptr ? length + 1 : length;
    }
    return nullptr;
}

const char16_t* search(malloc_i& scratch, u32 flags, const char16_t* first, const char16_t* list,
                       const char16_t* name) {
    const char16_t* found = first != nullptr ? accepted(scratch, first, name) : nullptr;
    // Only a backslash counts: "bin\tool" is a path here, "tool" is not.
    const bool names_a_path = str::find_cp(name, all_units, u'\\') != nullptr;
    if (found == nullptr &&
        ((flags & search_flag::current_directory) != 0 ||
         ((flags & search_flag::current_directory_for_paths) != 0 && names_a_path)))
        found = accepted(scratch, current_directory(), name);
    // PATH stands in for a null or empty list only, so a caller's own list is never mixed with it.
    if (str::is_empty(list) && (flags & search_flag::path_variable) != 0)
        list = str::env_find(process_environment(), u"PATH");
    return found != nullptr ? found : search_list(scratch, list, name);
}

}  // namespace

char16_t* search_executable(malloc_i& allocator, u32 flags, const char16_t* first,
                            const char16_t* list, const char16_t* name) {
    kv_mp_c scratch;
    const char16_t* found = search(scratch, flags, first, list, name);
    return found != nullptr ? str::dup(allocator, found) : nullptr;
}
