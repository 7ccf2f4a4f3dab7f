/*
 * Narrows the test-mode variable's name for getenv and widens the value it finds.
 */
#include <cstdlib>

#include "base/str.h"
#include "usertext/user_text.h"
#include "usertext/user_text_platform.h"

char16_t* UserTextTestModeVariable(malloc_i& allocator) {
    // One char per unit is enough only for ASCII names.
    char name[sizeof(ut_test_mode_variable) / sizeof(char16_t)];
    str::convert(name, sizeof(name), ut_test_mode_variable, all_units);
    const char* value = std::getenv(name);
    return value != nullptr ? str::convert_dup(allocator, value) : nullptr;
}
