#include <filesystem>
#include <system_error>

#include "tests/extract/unwritable.h"

namespace fs = std::filesystem;

// The C runtime turns a mode without write permission into the read-only attribute.
void make_unwritable(const fs::path& path) {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
}

void make_writable(const fs::path& path) {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
}
