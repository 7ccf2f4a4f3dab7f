// Marks a file so that this user cannot write to it, in the strongest way the system offers:
// the read-only attribute on Windows; on POSIX no write permission and, for the superuser, whom
// permissions do not stop, the immutable flag of the file system.
#pragma once

#include <filesystem>

void make_unwritable(const std::filesystem::path& path);
// Undoes make_unwritable, so that the file can be removed.
void make_writable(const std::filesystem::path& path);
