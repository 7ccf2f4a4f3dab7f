// The account a child process runs under: a user text split into domain and user.
#pragma once

#include "base/pool.h"

struct LogonName {
    char16_t* domain;
    char16_t* user;
};

// "domain\user" (or, without "\", "domain/user"), then "user@domain", split at the first
// separator; a plain "user" belongs to this computer. False when the allocator failed.
bool logon_name_split(malloc_i& allocator, const char16_t* text, LogonName* name);
