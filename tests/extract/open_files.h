// Whether this process still holds a file open: a file the closer has not finished yet.
#pragma once

#include <filesystem>

bool file_is_open_here(const std::filesystem::path& path);
