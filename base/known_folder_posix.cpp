// A POSIX system has no Windows directory, no shell folders and no registry: only the
// environment variables among the sources can yield a folder.
#include <cstdlib>

#include "base/known_folder.h"
#include "base/str.h"

namespace {

constexpr u32 capacity = known_folder_source_i::source_capacity;
// The names asked for are the table's own, a few letters each.
constexpr u32 variable_name_bytes = 256;

class system_source_c final : public known_folder_source_i {
public:
    void windows_directory(char16_t* buffer) override { buffer[0] = 0; }
    void shell_folder(u32, char16_t* buffer) override { buffer[0] = 0; }
    void registry_text(registry_root_t, const char16_t*, const char16_t*,
                       char16_t* buffer) override {
        buffer[0] = 0;
    }

    u32 environment(const char16_t* name, char16_t* buffer) override {
        char narrow[variable_name_bytes];
        if (str::convert(narrow, sizeof narrow, name, all_units) >= sizeof narrow) return 0;
        const char* value = std::getenv(narrow);
        if (value == nullptr) return 0;
        const u32 n = str::convert(buffer, capacity, value, all_units);
        return n < capacity ? n : capacity;
    }
};

system_source_c system_source;

}  // namespace

known_folder_source_i& system_folder_source() { return system_source; }
