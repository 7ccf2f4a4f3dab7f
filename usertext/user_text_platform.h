// What the user texts ask of the operating system.
#pragma once

#include "base/pool.h"
#include "base/types.h"

// The text of the test-mode variable (ut_test_mode_variable) from allocator, or null when it is
// not set.
char16_t* UserTextTestModeVariable(malloc_i& allocator);

// Holds a language identifier and its terminator.
inline constexpr u32 ut_language_units = 100;

// The current user's language identifier into buffer (terminated, cut to capacity - 1 units);
// false when the system names none.
bool UserTextLanguageRead(char16_t* buffer, u32 capacity);
