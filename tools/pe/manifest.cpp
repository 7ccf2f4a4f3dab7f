// The execution level in a manifest's text: found as the level attribute of the first
// requestedExecutionLevel element (with or without a namespace prefix), and replaced there, so
// that everything else the manifest says stays as it was written.
#include "tools/pe/manifest.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr std::string_view element = "requestedExecutionLevel";
constexpr std::string_view attribute = "level";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the level's value lies (its first character and its length), or npos.
std::pair<size_t, size_t> level_value(std::string_view manifest) {
    constexpr std::pair<size_t, size_t> none{std::string_view::npos, 0};
    const size_t start = manifest.find(element);
    if (start == manifest.npos) return none;
    const size_t end = manifest.find('>', start);
    if (end == manifest.npos) return none;
    // This view starts at the manifest's first character, not at the element, so a position found
    // in it is also a position in the manifest. Its end keeps the search inside this one element.
    const std::string_view tag = manifest.substr(0, end);
    for (size_t at = tag.find(attribute, start + element.size()); at != tag.npos;
         at = tag.find(attribute, at + 1)) {
        // Skips longer names that merely end in the word. The search starts behind the element's
        // name, so at - 1 is always in range.
        if (!is_blank(tag[at - 1])) continue;
        size_t i = at + attribute.size();
        while (i < tag.size() && is_blank(tag[i])) ++i;
        // A longer name such as levels has no '=' here, so the search goes on.
        if (i == tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && is_blank(tag[i])) ++i;
        if (i == tag.size() || (tag[i] != '"' && tag[i] != '\'')) return none;
        // The value ends at the same kind of quote that opened it. With the opening quote at 40
        // and asInvoker behind it, close is 50 and the result is {41, 9}.
        const size_t close = tag.find(tag[i], i + 1);
        if (close == tag.npos) return none;
        return {i + 1, close - i - 1};
    }
    return none;
}

}  // namespace

bool manifest_is_execution_level(std::string_view level) {
    return std::any_of(std::begin(manifest_execution_levels), std::end(manifest_execution_levels),
                       [&](const char* known) { return level == known; });
}

std::string manifest_execution_level(std::string_view manifest) {
    const auto [at, length] = level_value(manifest);
    return at == manifest.npos ? std::string() : std::string(manifest.substr(at, length));
}

err_t manifest_set_execution_level(std::string_view manifest, std::string_view level,
                                   std::string* out) {
    const auto [at, length] = level_value(manifest);
    // On failure out stays untouched. On success it is overwritten before the tail is copied, so
    // manifest must not be a view of *out.
    if (at == manifest.npos) return err::bad_format;
    *out = std::string(manifest.substr(0, at));
    *out += level;
    *out += manifest.substr(at + length);
    return err::success;
}

err_t pe_manifest_set_execution_level(PeResourceEditor& editor, std::string_view level) {
    const PeResourceId type = pe_resource_number(pe_type_manifest);
    const PeResourceId name = pe_resource_number(pe_manifest_name);
    bool found = false;
    for (u32 i = 0; i < editor.count; ++i) {
        PeResource& resource = editor.resources[i];
        if (pe_resource_id_compare(resource.type, type) != 0 ||
            pe_resource_id_compare(resource.name, name) != 0)
            continue;
        found = true;
        std::string rewritten;
        const std::string_view text(reinterpret_cast<const char*>(resource.data), resource.size);
        // Runs for one language at a time, so an error here returns with the earlier ones already
        // changed.
        if (err_t e = manifest_set_execution_level(text, level, &rewritten)) return e;
        // The resource only points at its data, and rewritten dies with this iteration, so the
        // text moves to memory from the editor's allocator.
        auto* data = static_cast<u8*>(editor.allocator->alloc(u32(rewritten.size())));
        if (data == nullptr) return err::out_of_memory;
        std::memcpy(data, rewritten.data(), rewritten.size());
        resource.data = data;
        resource.size = u32(rewritten.size());
    }
    return found ? err::success : err::not_found;
}
