/*
 * Builds native names in three steps: full_path completes the path, form_of picks a prefix and the
 * number of units it replaces, and nt_path joins the two. win32_long_path then patches that result
 * in place. The intermediate full path stays with the caller's allocator.
 */
#include "base/path.h"
#include "base/str.h"

namespace {

// UNICODE_STRING counts its length in bytes in 16 bits.
constexpr u32 max_name_bytes = 65535;

struct form_t {
    const char16_t* prefix;  // put in front of the rest
    u32 skip;                // units of the full path that the prefix replaces
};

bool form_of(const char16_t* full, form_t* form) {
    if (str::is_ascii_letter(full[0]) && full[1] == u':' && (full[2] == 0 || full[2] == u'\\')) {
        *form = {u"\\??\\", 0};
        return true;
    }
    if (full[0] != u'\\' || full[1] != u'\\') return false;
    if ((full[2] == u'.' || full[2] == u'?') && full[3] == u'\\') {
        *form = {u"\\??\\", 4};
    } else if (full[2] == u'=' && full[3] == u'\\') {
        *form = {u"\\", 4};  // a native name given as is
    } else {
        *form = {u"\\??\\UNC\\", 2};
    }
    return true;
}

}  // namespace

err_t nt_path(malloc_i& allocator, const char16_t* path, char16_t** name) {
    *name = nullptr;
    if (str::is_empty(path)) return err::invalid_name;
    const char16_t* full = full_path(allocator, nullptr, path);
    form_t form;
    if (str::is_empty(full) || !form_of(full, &form)) return err::invalid_name;

    const u32 prefix_units = str::len(form.prefix);
    const u64 units = u64(prefix_units) + str::len(full) - form.skip;
    // At two bytes a unit the longest name is 32767 units, so the narrowing to u32 below cannot
    // overflow. The extra unit is the terminator, already zero from the allocator.
    if (units * sizeof(char16_t) > max_name_bytes) return err::invalid_name;
    auto* result = static_cast<char16_t*>(allocator.alloc(u32(units + 1) * sizeof(char16_t)));
    if (result == nullptr) return err::out_of_memory;
    str::move_units(result, form.prefix, prefix_units);
    str::move_units(result + prefix_units, full + form.skip, u32(units) - prefix_units);
    *name = result;
    return err::success;
}

err_t win32_long_path(malloc_i& allocator, const char16_t* path, char16_t** name) {
    if (err_t e = nt_path(allocator, path, name)) return e;
    if (str::compare(*name, 4, u"\\??\\", 4) != 0) {
        *name = nullptr;
        return err::invalid_name;
    }
    (*name)[1] = u'\\';
    return err::success;
}
