// The user's language identifier: read from the system by the first caller, kept for the rest of
// the process and released by the exit clean-up list.
#include <atomic>
#include <cstdlib>

#include "base/exit_cleanup.h"
#include "base/str.h"
#include "usertext/user_text.h"
#include "usertext/user_text_platform.h"

namespace {

// When the system names no language.
constexpr char16_t default_language[] = u"ENU";

constinit std::atomic<char16_t*> cached{nullptr};

void release_language() { std::free(cached.exchange(nullptr)); }

}  // namespace

const char16_t* UserTextLanguage() {
    if (const char16_t* language = cached.load()) return language;
    char16_t read[ut_language_units] = {};
    if (!UserTextLanguageRead(read, ut_language_units))
        str::copy(read, ut_language_units, default_language);
    char16_t* copy = str::heap_dup(read);
    if (copy == nullptr) return default_language;
    char16_t* winner = nullptr;
    if (!cached.compare_exchange_strong(winner, copy)) {
        std::free(copy);
        return winner;
    }
    exit_cleanup_add(release_language);
    return copy;
}
