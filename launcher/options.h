// The launcher's build-time options: OPTION resources of its own executable, each a UTF-16 text
// filling the resource (stored with or without a terminating zero unit).
#pragma once

#include "base/errors.h"
#include "base/pool.h"

// Option names as the launcher asks for them.
inline constexpr char16_t option_use_stderr[] = u"use_stderr";
inline constexpr char16_t option_require_administrator[] = u"require_administrator";
inline constexpr char16_t option_run_exe[] = u"run_exe";
inline constexpr char16_t option_verify_media[] = u"verify_media";
// The launcher waits for every process the installer starts before it removes the files.
inline constexpr char16_t option_wait_all[] = u"wait_all";

// The option's text from allocator; empty when the option is absent, null only when the
// allocator fails.
char16_t* ReadOptionText(malloc_i& allocator, const char16_t* name);
// Sets flag to whether the option's value (a number or a yes/no word) is nonzero; an absent or
// empty option leaves it as it is. 14, with the flag unchanged, when memory for the option's
// text could not be had: an option that was not read is not taken for an absent one.
err_t ReadOptionFlag(const char16_t* name, bool& flag);
