// The POSIX answers arrive in UTF-8 and are converted; the executable's path is the target of
// /proc/self/exe. There are no drives, so no drive has a current directory.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/process_facts_platform.h"
#include "base/str.h"

extern char** environ;

namespace {

u32 from_utf8(const char* text, char16_t* buffer, u32 capacity) {
    // The count leaves out the terminator, so a count equal to capacity means the text was cut:
    // with capacity 300, 299 units fit and 300 make the caller ask again with a larger buffer.
    const u32 n = str::convert(buffer, capacity, text, all_units);
    return n < capacity ? n : capacity;
}

}  // namespace

u32 system_module_path(char16_t* buffer, u32 capacity) {
    char bytes[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", bytes, sizeof bytes);
    if (n <= 0) return 0;
    // readlink cuts silently and writes no terminator, so a completely filled array counts as too
    // long; a shorter answer leaves room for the zero at bytes[n].
    if (size_t(n) >= sizeof bytes) return capacity;
    bytes[n] = 0;
    return from_utf8(bytes, buffer, capacity);
}

u32 system_current_directory(char16_t* buffer, u32 capacity) {
    char bytes[PATH_MAX];
    if (getcwd(bytes, sizeof bytes) == nullptr) return errno == ERANGE ? capacity : 0;
    return from_utf8(bytes, buffer, capacity);
}

u32 system_drive_directory(char16_t, char16_t*, u32) { return 0; }

u32 system_computer_name(char16_t* buffer, u32 capacity) {
    char bytes[HOST_NAME_MAX + 1];
    if (gethostname(bytes, sizeof bytes) != 0) return 0;
    // POSIX leaves open whether a cut host name is terminated.
    bytes[HOST_NAME_MAX] = 0;
    return from_utf8(bytes, buffer, capacity);
}

void system_environment(environment_use_fn use, void* context) {
    if (environ == nullptr) return;
    // The 1 is the empty text that ends the block: "A=1" and "B=2" need 1 + 4 + 4 = 9 units.
    size_t units = 1;
    for (char** entry = environ; *entry != nullptr; ++entry)
        units += size_t(str::convert(static_cast<char16_t*>(nullptr), 0, *entry, all_units)) + 1;
    if (units > 0x7FFFFFFFu / sizeof(char16_t)) return;
    auto* block = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
    if (block == nullptr) return;
    char16_t* at = block;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const u32 left = u32(units - size_t(at - block));
        const u32 n = str::convert(at, left, *entry, all_units);
        // An entry is kept only if its terminator and the block's final zero both fit; otherwise
        // the zero below overwrites its start.
        if (n + 1 >= left) break;  // the environment grew meanwhile
        at += n + 1;
    }
    *at = 0;
    use(block, context);
    std::free(block);
}
