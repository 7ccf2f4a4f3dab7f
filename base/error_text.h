// The words for an error code, printed beside its number wherever an error reaches a person.
#pragma once

#include "base/errors.h"

// "access denied" for 5; "error" for a code without words of its own.
const char* error_text(err_t error);
