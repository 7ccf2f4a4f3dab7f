#include "process/logon_name.h"

#include "base/process_facts.h"
#include "base/str.h"

namespace {

struct SplitRule {
    char16_t separator;
    bool domain_first;
};

// In order of precedence: the first rule whose separator occurs decides.
constexpr SplitRule split_rules[] = {{u'\\', true}, {u'/', true}, {u'@', false}};

}  // namespace

bool logon_name_split(malloc_i& allocator, const char16_t* text, LogonName* name) {
    *name = {};
    text = str::or_empty(text);
    for (const SplitRule& rule : split_rules) {
        const char16_t* at = str::find_cp(text, all_units, rule.separator);
        if (at == nullptr) continue;
        char16_t* before = str::dup(allocator, text, u32(at - text));
        char16_t* after = str::dup(allocator, at + 1);
        name->domain = rule.domain_first ? before : after;
        name->user = rule.domain_first ? after : before;
        return before != nullptr && after != nullptr;
    }
    name->domain = str::dup(allocator, computer_name());
    name->user = str::dup(allocator, text);
    return name->domain != nullptr && name->user != nullptr;
}
