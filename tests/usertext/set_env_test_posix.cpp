/*
 * Hands a null value to unsetenv and anything else, the empty string included, to an overwriting
 * setenv.
 */
#include <cstdlib>

#include "tests/usertext/set_env.h"

void set_env(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}
