/*
 * Compares names without regard to case, the stored one up to its terminator.
 */
#include "isofs/dir_names.h"

#include "base/str.h"

int dir_name_compare(const char* key, u32 key_length, const char* name) {
    return str::compare_ci(key, key_length, name, all_units);
}
