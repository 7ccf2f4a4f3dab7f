#include "launcher/resources_posix.h"

#include "base/str.h"

namespace {

const TestResource* installed = nullptr;
u32 installed_count = 0;

bool same_name(const char16_t* a, const char16_t* b) {
    return str::compare_ci(a, all_units, b, all_units) == 0;
}

}  // namespace

void resources_test_install(const TestResource* table, u32 count) {
    installed = table;
    installed_count = table != nullptr ? count : 0;
}

ResourceData FindResourceData(const char16_t* type, const char16_t* name) {
    if (type == nullptr || name == nullptr) return {nullptr, 0};
    for (u32 i = 0; i < installed_count; ++i) {
        const TestResource& entry = installed[i];
        if (!same_name(entry.type, type) || !same_name(entry.name, name)) continue;
        if (entry.data == nullptr || entry.size == 0) break;
        return {static_cast<const u8*>(entry.data), entry.size};
    }
    return {nullptr, 0};
}
