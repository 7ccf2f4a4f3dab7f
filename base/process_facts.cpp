// Each fact is computed on first use and published with a compare-exchange: concurrent first
// uses may both compute, the first stored value wins and the others are discarded. Values that
// stand in for a failed source are constants; everything else is one heap block released by
// the exit clean-up list.
#include "base/process_facts.h"

#include <atomic>
#include <cstdlib>

#include "base/exit_cleanup.h"
#include "base/path.h"
#include "base/process_facts_platform.h"
#include "base/str.h"

namespace {

// A null value means not computed yet. The fallback is a constant recognised by its address, so it
// must never reach free.
struct fact_t {
    std::atomic<const char16_t*> value;
    const char16_t* fallback;
};

fact_t module_fact{nullptr, u"\\_"};
fact_t base_name_fact{nullptr, u"_"};
fact_t directory_fact{nullptr, u"\\"};
fact_t current_fact{nullptr, u"\\"};
fact_t computer_fact{nullptr, u"."};
fact_t* const text_facts[] = {&module_fact, &base_name_fact, &directory_fact, &current_fact,
                              &computer_fact};

// Both encodings of one snapshot, published together so that the two lists always match.
struct environment_t {
    const char16_t* const* wide;
    const char* const* utf8;
};
// Arrays holding just the terminating null let callers walk an empty environment without a null
// check.
const char16_t* const no_wide_entries[] = {nullptr};
const char* const no_utf8_entries[] = {nullptr};
const environment_t no_environment{no_wide_entries, no_utf8_entries};
std::atomic<const environment_t*> environment_fact{nullptr};

std::atomic<bool> release_registered{false};

// Each list is freed with one call because its texts share the block of its pointer array.
void free_environment(const environment_t* environment) {
    if (environment->wide != no_wide_entries) std::free(const_cast<char16_t**>(environment->wide));
    if (environment->utf8 != no_utf8_entries) std::free(const_cast<char**>(environment->utf8));
    std::free(const_cast<environment_t*>(environment));
}

// Runs from the exit clean-up list. Pointers handed out earlier end here, except those to
// constants; a fact that was never used is null, which free accepts.
void release_facts() {
    for (fact_t* fact : text_facts) {
        const char16_t* value = fact->value.exchange(nullptr, std::memory_order_acq_rel);
        if (value != fact->fallback) std::free(const_cast<char16_t*>(value));
    }
    const environment_t* environment = environment_fact.exchange(nullptr);
    if (environment != nullptr && environment != &no_environment) free_environment(environment);
}

void register_release() {
    // The exchange lets just one caller register, however many facts are published and on
    // whichever threads.
    if (!release_registered.exchange(true, std::memory_order_acq_rel))
        exit_cleanup_add(release_facts);
}

// Publishes `computed` (a heap text, or null for the fallback) unless a value is there already;
// returns the value that stands.
const char16_t* publish(fact_t& fact, char16_t* computed) {
    // The fallback is published too, so a source that failed once is not asked again.
    const char16_t* mine = computed != nullptr ? computed : fact.fallback;
    const char16_t* expected = nullptr;
    if (fact.value.compare_exchange_strong(expected, mine, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
        if (computed != nullptr) register_release();
        return mine;
    }
    // Another thread was first: the failed exchange has put its value into expected, and this
    // copy, possibly null, is dropped.
    std::free(computed);
    return expected;
}

using compute_fn = char16_t* (*)();

const char16_t* fact_value(fact_t& fact, compute_fn compute) {
    const char16_t* value = fact.value.load(std::memory_order_acquire);
    return value != nullptr ? value : publish(fact, compute());
}

// A system answer of up to the system's path limit, as a heap text.
using system_text_fn = u32 (*)(char16_t* buffer, u32 capacity);
char16_t* system_text(system_text_fn read) {
    // The scratch pool dies on return and takes the text with it, hence the copy on the heap,
    // which release_facts can free.
    kv_mp_c scratch;
    const char16_t* text = system_text_alloc(scratch, read);
    return text != nullptr ? str::heap_dup(text) : nullptr;
}

const char16_t* module_path() {
    return fact_value(module_fact, [] { return system_text(system_module_path); });
}

char16_t* compute_base_name() {
    const char16_t* module = module_path();
    u32 name = 0, extension = 0;
    // The two starts are equal only when the name is empty, as in a path ending with a separator.
    // For "C:\app\tool.exe" they are 7 and 11, which gives "tool".
    if (path_split(module, nullptr, nullptr, &name, &extension) != err::success ||
        extension == name)
        return nullptr;
    return str::heap_dup(module + name, extension - name);
}

char16_t* compute_directory() {
    const char16_t* module = module_path();
    u32 root = 0, name = 0;
    if (path_split(module, &root, nullptr, &name, nullptr) != err::success) return nullptr;
    u32 cut = name;
    // The separator before the name is dropped unless it directly follows the root.
    // "C:\app\tool.exe" is cut at 6 to "C:\app", but "C:\tool.exe" keeps 3 units, "C:\", since
    // "C:" alone would mean something else.
    if (name > root + 1 && is_path_separator(module[name - 1])) --cut;
    return cut > 0 ? str::heap_dup(module, cut) : nullptr;
}

// One heap block: the pointer array, then the texts it points at.
char16_t** copy_entries(const char16_t* block) {
    u32 count = 0;
    size_t units = 0;
    // The block is a run of terminated texts closed by an empty one. This pass only measures, so
    // that a single allocation can hold everything.
    for (const char16_t* entry = block; *entry != 0; entry += str::len(entry) + 1) {
        ++count;
        units += str::len(entry) + 1;
    }
    // The pointers come first because they need the stricter alignment. Two entries "A=1" and
    // "B=2" take 3 pointers and 8 units, 40 bytes with 8-byte pointers.
    const size_t pointers = (size_t(count) + 1) * sizeof(char16_t*);
    auto* entries = static_cast<char16_t**>(std::malloc(pointers + units * sizeof(char16_t)));
    if (entries == nullptr) return nullptr;
    auto* text = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(entries) + pointers);
    const char16_t* entry = block;
    for (u32 i = 0; i < count; ++i) {
        const u32 n = str::len(entry) + 1;
        str::move_units(text, entry, n);
        entries[i] = text;
        text += n;
        entry += n;
    }
    entries[count] = nullptr;
    return entries;
}

// Called with the system's block, which is copied before anything else. The context is written
// only when both lists and the pair exist; otherwise it stays null and environment() falls back to
// the empty one.
void build_environment(const char16_t* block, void* context) {
    char16_t** wide = copy_entries(block);
    if (wide == nullptr) return;
    // This allocator takes its blocks from calloc, so the UTF-8 list can later be released with
    // free like the rest.
    kv_heap_ma_c heap;
    char** utf8 = str::pack_utf8_array(heap, wide);
    auto* environment = static_cast<environment_t*>(std::malloc(sizeof(environment_t)));
    if (utf8 == nullptr || environment == nullptr) {
        std::free(wide);
        std::free(utf8);
        std::free(environment);
        return;
    }
    *environment = {wide, utf8};
    *static_cast<environment_t**>(context) = environment;
}

const environment_t* environment() {
    const environment_t* value = environment_fact.load(std::memory_order_acquire);
    if (value != nullptr) return value;
    environment_t* computed = nullptr;
    system_environment(build_environment, &computed);
    const environment_t* mine = computed != nullptr ? computed : &no_environment;
    // Here value is null and serves as the expected operand; if the exchange fails it receives the
    // other thread's pair, which is returned below.
    if (environment_fact.compare_exchange_strong(value, mine, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
        if (computed != nullptr) register_release();
        return mine;
    }
    if (computed != nullptr) free_environment(computed);
    return value;
}

// The current directory is the one the process started in: it is taken before main runs.
struct capture_start_directory_t {
    // The result is ignored because the call leaves it in current_fact, which later calls return
    // even if the process has changed its directory since.
    capture_start_directory_t() { current_directory(); }
} capture_start_directory;

}  // namespace

const char16_t* exe_path() {
    const char16_t* module = module_path();
    u32 name = 0;
    bool rooted = false;
    // Compared by address, since the fallback text "\_" is itself rooted and has a name, and would
    // pass the other tests. Callers thus get null instead of an invented path.
    if (module == module_fact.fallback ||
        path_split(module, nullptr, &rooted, &name, nullptr) != err::success || !rooted ||
        module[name] == 0)
        return nullptr;
    return module;
}

// Unlike exe_path, this and the directory never give null: a failed computation yields the
// fallback text.
const char16_t* exe_base_name() { return fact_value(base_name_fact, compute_base_name); }
const char16_t* exe_directory() { return fact_value(directory_fact, compute_directory); }

const char16_t* current_directory() {
    return fact_value(current_fact, [] { return system_text(system_current_directory); });
}

const char16_t* computer_name() {
    return fact_value(computer_fact, [] { return system_text(system_computer_name); });
}

// The array is borrowed and ends with a null pointer; callers must not free it or its texts.
const char16_t* const* process_environment() { return environment()->wide; }
const char* const* process_environment_utf8() { return environment()->utf8; }
