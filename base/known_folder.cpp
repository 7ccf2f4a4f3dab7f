// Each folder has up to four sources tried in order until one yields a non-empty path; a
// source may carry a sub-path joined to what it yields. A slot is resolved outside any lock
// (resolving may resolve other slots) and published under the address-keyed lock of the slot.
#include "base/known_folder.h"

#include <cstdlib>

#include "base/exit_cleanup.h"
#include "base/kvsync_lock.h"
#include "base/owner.h"
#include "base/path.h"
#include "base/str.h"

const char16_t known_folder_placeholder[] = u"C:\\.<|>.";

namespace {

enum class kind_t : u8 { none, folder, csidl, registry, environment };

struct source_t {
    kind_t kind;
    u32 number;  // folder number or CSIDL
    registry_root_t root;
    const char16_t* key;
    const char16_t* name;  // registry value or environment variable
    const char16_t* sub_path;
};

constexpr source_t folder(u32 number, const char16_t* sub_path) {
    return {kind_t::folder, number, {}, nullptr, nullptr, sub_path};
}
constexpr source_t csidl(u32 id) { return {kind_t::csidl, id, {}, nullptr, nullptr, nullptr}; }
constexpr source_t registry(registry_root_t root, const char16_t* key, const char16_t* value) {
    return {kind_t::registry, 0, root, key, value, nullptr};
}
constexpr source_t environment(const char16_t* variable) {
    return {kind_t::environment, 0, {}, nullptr, variable, nullptr};
}

constexpr u32 max_sources = 4;
struct folder_t {
    source_t sources[max_sources];
};

constexpr u32 windows_slot = 1;
constexpr u32 drive_root_slot = 5;

constexpr registry_root_t lm = registry_root_t::local_machine;
constexpr registry_root_t cu = registry_root_t::current_user;
constexpr const char16_t* shell_folders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char16_t* current_version = u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char16_t* user_environment = u"Environment";

// Slots 0 and 20 have no source (the placeholder); 1 and 5 are filled from the Windows
// directory at the first use of a table.
constexpr folder_t folders[known_folder_count] = {
    {},
    {},
    {{csidl(0x25), folder(1, u"System32")}},
    {{csidl(0x29), folder(1, u"SysWow64")}},
    {{folder(2, u"Drivers")}},
    {},
    {{environment(u"TEMP"), folder(12, u"Local Settings\\Temp")}},
    {{registry(lm, current_version, u"ProgramW6432Dir"), csidl(0x26),
      registry(lm, current_version, u"ProgramFilesDir"), environment(u"ProgramFiles")}},
    {{csidl(0x23), environment(u"ALLUSERSPROFILE")}},
    {{csidl(0x19), registry(lm, shell_folders, u"Common Desktop"), folder(8, u"Desktop")}},
    {{csidl(0x17), registry(lm, shell_folders, u"Common Programs"),
      folder(8, u"Start Menu\\Programs")}},
    {{csidl(0x18), registry(lm, shell_folders, u"Common Startup"),
      folder(8, u"Start Menu\\Programs\\Startup")}},
    {{csidl(0x28), environment(u"USERPROFILE")}},
    {{csidl(0x1C), folder(12, u"Local Settings\\Application Data")}},
    {{csidl(0x1A), folder(12, u"Application Data")}},
    {{csidl(0x10), registry(cu, shell_folders, u"Desktop"), folder(12, u"Desktop")}},
    {{csidl(0x02), registry(cu, shell_folders, u"Programs"), folder(12, u"Start Menu\\Programs")}},
    {{csidl(0x07), registry(cu, shell_folders, u"Startup"),
      folder(12, u"Start Menu\\Programs\\Startup")}},
    {{folder(13, u"bin")}},
    {{folder(1, u"Temp")}},
    {},
};

// Resolution recurses through folder sources; the chains must end within the table.
constexpr bool chain_ends(u32 number, u32 depth) {
    if (depth > known_folder_count) return false;
    for (const source_t& source : folders[number].sources)
        if (source.kind == kind_t::folder && !chain_ends(source.number, depth + 1)) return false;
    return true;
}
constexpr bool every_chain_ends() {
    for (u32 i = 0; i < known_folder_count; ++i)
        if (!chain_ends(i, 0)) return false;
    return true;
}
static_assert(every_chain_ends());

constexpr u32 capacity = known_folder_source_i::source_capacity;

// A source's answer, on the heap: the buffers are too large for the stacks of worker threads,
// and resolving recurses. Without memory the source yields nothing.
heap_t<char16_t> source_buffer() {
    heap_t<char16_t> text(static_cast<char16_t*>(std::malloc(capacity * sizeof(char16_t))));
    if (text) text[0] = 0;
    return text;
}

// A variable that is missing or empty is looked for under HKEY_CURRENT_USER\Environment; one
// that does not fit counts as missing.
void environment_value(known_folder_source_i& source, const char16_t* name, char16_t* buffer) {
    const u32 n = source.environment(name, buffer);
    if (n >= capacity)
        buffer[0] = 0;
    else if (n == 0)
        source.registry_text(cu, user_environment, name, buffer);
}

char16_t* with_sub_path(const char16_t* found, const char16_t* sub_path) {
    if (sub_path == nullptr) return str::heap_dup(found);
    kv_heap_ma_c heap;
    return path_join(heap, found, sub_path);
}

// What a source of the system yields, in `buffer`.
void system_answer(known_folder_source_i& source, const source_t& from, char16_t* buffer) {
    switch (from.kind) {
        case kind_t::csidl:
            source.shell_folder(from.number, buffer);
            break;
        case kind_t::registry:
            source.registry_text(from.root, from.key, from.name, buffer);
            break;
        case kind_t::environment:
            environment_value(source, from.name, buffer);
            break;
        case kind_t::none:
        case kind_t::folder:
            break;
    }
}

// A heap text, or null when no source yields a path. Another slot's text needs no buffer.
char16_t* resolve(known_folder_table_t& table, known_folder_source_i& source, u32 number) {
    for (const source_t& from : folders[number].sources) {
        if (from.kind == kind_t::none) return nullptr;
        if (from.kind == kind_t::folder) {
            const char16_t* found = known_folder_in(table, source, from.number);
            if (!str::is_empty(found)) return with_sub_path(found, from.sub_path);
            continue;
        }
        const heap_t<char16_t> answer = source_buffer();
        if (answer == nullptr) continue;
        system_answer(source, from, answer.get());
        if (!str::is_empty(answer.get())) return with_sub_path(answer.get(), from.sub_path);
    }
    return nullptr;
}

// Stores `text` (a heap text, or null for the placeholder) unless the slot is filled already;
// returns the text that stands.
const char16_t* store(std::atomic<const char16_t*>& slot, char16_t* text) {
    const char16_t* mine = text != nullptr ? text : known_folder_placeholder;
    const char16_t* expected = nullptr;
    kvsync_addr_lock(&slot);
    const bool stored = slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel,
                                                     std::memory_order_acquire);
    kvsync_addr_unlock(&slot);
    if (stored) return mine;
    std::free(text);
    return expected;
}

// Slot 5 is stored before slot 1, so a filled slot 1 means both are filled.
void fill_windows_slots(known_folder_table_t& table, known_folder_source_i& source) {
    if (table.slot[windows_slot].load(std::memory_order_acquire) != nullptr) return;
    const heap_t<char16_t> answer = source_buffer();
    char16_t* buffer = answer.get();
    char16_t none[1] = {0};
    if (buffer != nullptr)
        source.windows_directory(buffer);
    else
        buffer = none;
    const bool drive_form =
        str::is_ascii_letter(buffer[0]) && buffer[1] == u':' && is_path_separator(buffer[2]);
    store(table.slot[drive_root_slot], drive_form ? str::heap_dup(buffer, 3) : nullptr);
    store(table.slot[windows_slot], str::is_empty(buffer) ? nullptr : str::heap_dup(buffer));
}

known_folder_table_t process_folders;
std::atomic<bool> process_release_registered{false};

void release_process_folders() { known_folder_release(process_folders); }

}  // namespace

const char16_t* known_folder_in(known_folder_table_t& table, known_folder_source_i& source,
                                u32 number) {
    fill_windows_slots(table, source);
    if (number >= known_folder_count) number = 0;
    const char16_t* text = table.slot[number].load(std::memory_order_acquire);
    return text != nullptr ? text : store(table.slot[number], resolve(table, source, number));
}

void known_folder_release(known_folder_table_t& table) {
    for (auto& slot : table.slot) {
        const char16_t* text = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (text != known_folder_placeholder) std::free(const_cast<char16_t*>(text));
    }
}

const char16_t* known_folder(u32 number) {
    if (!process_release_registered.exchange(true, std::memory_order_acq_rel))
        exit_cleanup_add(release_process_folders);
    return known_folder_in(process_folders, system_folder_source(), number);
}
