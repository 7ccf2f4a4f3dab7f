#include "launcher/options.h"

#include "base/format.h"
#include "base/str.h"
#include "launcher/resources.h"

namespace {

constexpr char16_t option_type[] = u"option";

}  // namespace

char16_t* ReadOptionText(malloc_i& allocator, const char16_t* name) {
    const ResourceData option = FindResourceData(option_type, name);
    // The text ends at its first zero unit or with the data; an absent option is the empty text.
    return str::dup(allocator, reinterpret_cast<const char16_t*>(option.data),
                    option.size / sizeof(char16_t));
}

err_t ReadOptionFlag(const char16_t* name, bool& flag) {
    kv_mp_c pool;
    const char16_t* text = ReadOptionText(pool, name);
    if (text == nullptr) return err::out_of_memory;
    if (!str::is_empty(text)) flag = parse_value(text, all_units, nullptr) != 0;
    return err::success;
}
