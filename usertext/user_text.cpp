// The process's user-text table, the operations on it, and its part of static initialisation.
#include "usertext/user_text.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/exit_cleanup.h"
#include "base/format.h"
#include "base/owner.h"
#include "base/str.h"
#include "usertext/locale_settings.h"
#include "usertext/start_order.h"
#include "usertext/user_text_platform.h"
#include "usertext/ut_map.h"

namespace {

// Look-ups expand into this many units on the stack first, so that a short result costs one
// allocation.
constexpr u32 local_units = 100;

// Owns the table; null means none exists. Constant initialisation makes it usable by the numbered
// start steps, which run before ordinary dynamic initialisers.
constinit std::atomic<UtMap*> published{nullptr};

// Taking the pointer out first makes a repeated call harmless: the second finds null and returns.
// The map was built by placement new in a raw block, so destruction and freeing are separate
// steps.
void destroy_table() {
    UtMap* map = published.exchange(nullptr);
    if (map == nullptr) return;
    map->~UtMap();
    std::free(map);
}

// An unset variable gives 0. Only the low 32 bits of the parsed value are kept.
i32 read_test_mode() {
    kv_mp_c pool;
    const char16_t* value = UserTextTestModeVariable(pool);
    return value != nullptr ? i32(u32(u64(parse_value(value, all_units, nullptr)))) : 0;
}

// Null when the table cannot be created; the next operation tries again.
UtMap* table() {
    if (UtMap* map = published.load()) return map;
    kv_heap_ma_c heap;
    void* block = heap.alloc(sizeof(UtMap));
    if (block == nullptr) return nullptr;
    auto* map = new (block) UtMap(read_test_mode());
    UtMap* winner = nullptr;
    // If two threads both find no table, one exchange succeeds. The loser's winner then holds the
    // published map, so it discards its own and both continue with the same table.
    if (!published.compare_exchange_strong(winner, map)) {
        map->~UtMap();
        std::free(block);
        return winner;
    }
    // Reached only after publishing, so a discarded map registers no clean-up.
    exit_cleanup_add(destroy_table);
    return map;
}

// Expands into the stack buffer first and allocates only when the text needed changes. The
// returned length counts the whole result even when it did not fit, which sizes the second pass.
const char16_t* get(malloc_i& allocator, const char16_t* key, const UtInsertions& insertions) {
    const UtMap* map = table();
    if (map == nullptr) return ut_error_text;
    key = str::or_empty(key);
    char16_t local[local_units];
    bool plain = true;
    const u32 length = map->Expand(local, local_units, key, insertions, &plain);
    // A plain text needs no copy: the result points into the table and dies with it.
    if (plain) return map->Find(key);
    // The terminator needs a unit too: 99 units still fit the local buffer, 100 take the second
    // pass.
    if (length < local_units) {
        const char16_t* copy = str::dup(allocator, local, length);
        return copy != nullptr ? copy : ut_error_text;
    }
    // Expansions are bounded far below the size where this product could overflow.
    auto* block = static_cast<char16_t*>(allocator.alloc((length + 1) * sizeof(char16_t)));
    if (block == nullptr) return ut_error_text;
    // Key and insertions are unchanged, so this pass produces the same length, now with room for
    // the terminator.
    map->Expand(block, length + 1, key, insertions, &plain);
    return block;
}

struct DefaultText {
    const char16_t* key;
    const char* text;
};

constexpr DefaultText launcher_defaults[] = {
    {ut_key_error_embedded_command_failed, "ERROR: %2 Unable to execute command \"%1\"."},
    {ut_key_error_administrator_required, "This program must be run by an administrator.\n"},
    {ut_key_error_corrupt_title, "Media Corrupt or Incomplete"},
    {ut_key_error_corrupt_or_incomplete_media,
     "The file \"%1\" is incomplete, corrupt, or missing additional part files.\n"},
    {ut_key_error_extracting_title, "Extraction Failed"},
    {ut_key_error_extracting_media,
     "Unable to extract contents of \"%1\" to \"%2\".\nCheck permissions and available free "
     "space.\n"},
    {ut_key_verify_title, "Verifying Media"},
    {ut_key_verify_elapsed_time, "Elapsed time:"},
    {ut_key_verify_skip_button, "Skip"},
};

constexpr DefaultText regional_defaults[] = {
    {ut_key_locale_neg_format, "-%1"},     {ut_key_locale_thous_sep, ","},
    {ut_key_locale_thous_grouping, "3;0"}, {ut_key_locale_decimal, "."},
    {ut_key_locale_time_sep, ":"},
};

void register_launcher_defaults() {
    for (const DefaultText& d : launcher_defaults) UserTextDefault(d.key, d.text);
}

void register_regional_defaults() {
    for (const DefaultText& d : regional_defaults) UserTextDefault(d.key, d.text);
}

// A step of static initialisation. The steps live here, beside the look-ups, so that every
// program that looks up a text links them in.
struct StartStep {
    explicit StartStep(void (*step)()) { step(); }
};

__attribute__((init_priority(start_user_text_defaults)))
StartStep launcher_defaults_step(register_launcher_defaults);
__attribute__((init_priority(start_regional_defaults)))
StartStep regional_defaults_step(register_regional_defaults);
__attribute__((init_priority(start_regional_settings)))
StartStep regional_settings_step(LocaleInit);

}  // namespace

const char16_t* UserTextDefault(const char16_t* key, const char* text) {
    UtMap* map = table();
    if (map == nullptr) return key;
    kv_heap_ma_c heap;
    heap_t<char16_t> wide(str::convert_dup(heap, text));
    if (wide == nullptr) return key;
    map->Insert(key, wide.get());
    return key;
}

// Without a table the text is dropped silently.
void UserTextSet(const char16_t* key, const char16_t* text) {
    if (UtMap* map = table()) map->Insert(key, text);
}

i32 UserTextAddData(UtOut* sink, const char16_t* language, const char* data, u32 length) {
    UtMap* map = table();
    if (map == nullptr) return 0;
    kv_heap_ma_c heap;
    heap_t<char16_t> script(str::convert_dup(heap, data, length));
    if (script == nullptr) return 0;
    return map->RunScript(sink, language, script.get(), str::len(script.get()));
}

const char16_t* UserTextGet(malloc_i& allocator, const char16_t* key) {
    return get(allocator, key, {nullptr, 0});
}

const char16_t* UserTextGet1(malloc_i& allocator, const char16_t* key, const char16_t* first) {
    // The array lives on this stack frame, which is enough because get finishes expanding before
    // it returns.
    const char16_t* const items[] = {first};
    return get(allocator, key, {items, 1});
}

const char16_t* UserTextGet2(malloc_i& allocator, const char16_t* key, const char16_t* first,
                             const char16_t* second) {
    // Position decides the number: first replaces %1 and second %2, wherever they stand in the
    // text.
    const char16_t* const items[] = {first, second};
    return get(allocator, key, {items, 2});
}

// The old table must go first, or the defaults would be added to it. Texts obtained earlier that
// point into it become invalid.
void UserTextTestRestart() {
    destroy_table();
    register_launcher_defaults();
    register_regional_defaults();
}
