// An open file shows up as a link in /proc/self/fd that leads to it.
#include <filesystem>
#include <system_error>

#include "tests/extract/open_files.h"

bool file_is_open_here(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fd.path(), ignored) == wanted) return true;
    }
    return false;
}
