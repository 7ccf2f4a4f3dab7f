// Sets an environment variable of the test process; a null value removes it.
#pragma once

void set_env(const char* name, const char* value);
