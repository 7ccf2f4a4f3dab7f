#include "process/child_environment.h"

#include "base/format.h"
#include "base/str.h"

namespace {

// The name of an entry runs up to and including its first "=" after the first character (the
// drive entries of a process environment begin with "=").
u32 name_length(const char16_t* entry) {
    // Starting at the second character gives "=C:=C:\dir" the four-unit name "=C:=".
    const char16_t* equals =
        str::is_empty(entry) ? nullptr : str::find_cp(entry + 1, all_units, u'=');
    return equals != nullptr ? u32(equals - entry) + 1 : str::len(entry);
}

int compare_names(const char16_t* a, const char16_t* b) {
    return str::compare_ascii_ci(a, name_length(a), b, name_length(b));
}

bool grow(malloc_i& pool, ChildEnvironment* env) {
    const u64 capacity = u64(env->count) + env->count / 2 + 5;
    const u64 bytes = capacity * sizeof(const char16_t*);
    if (bytes > 0xFFFFFFFFu) return false;
    auto* entries = static_cast<const char16_t**>(pool.alloc(u32(bytes)));
    if (entries == nullptr) return false;
    for (u32 i = 0; i < env->count; ++i) entries[i] = env->entries[i];
    env->entries = entries;
    env->capacity = u32(capacity);
    return true;
}

}  // namespace

void child_environment_clear(ChildEnvironment* env) {
    env->count = 0;
    if (env->entries != nullptr) env->entries[0] = nullptr;
}

bool child_environment_set(malloc_i& pool, ChildEnvironment* env, const char16_t* text,
                           const char16_t* value) {
    bool memory_ok = true;
    if (u64(env->count) + 1 >= env->capacity) memory_ok = grow(pool, env);
    if (u64(env->count) + 1 >= env->capacity || str::is_empty(text)) return memory_ok;

    const bool has_equals = str::find_cp(text + 1, all_units, u'=') != nullptr;
    const char16_t* entry = format_alloc(pool, u"%s%s%s", text, has_equals ? u"" : u"=", value);
    if (entry == nullptr) return false;
    const bool removes = entry[name_length(entry)] == 0;

    u32 i = 0;
    while (i < env->count && compare_names(entry, env->entries[i]) > 0) ++i;
    if (i < env->count && compare_names(entry, env->entries[i]) == 0) {
        if (!removes) {
            env->entries[i] = entry;
            return true;
        }
        for (u32 j = i; j < env->count; ++j) env->entries[j] = env->entries[j + 1];
        --env->count;
        return true;
    }
    if (removes) return true;
    for (u32 j = env->count; j > i; --j) env->entries[j] = env->entries[j - 1];
    env->entries[i] = entry;
    env->entries[++env->count] = nullptr;
    return true;
}
