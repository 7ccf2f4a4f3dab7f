// Whole files as bytes, for test programs that read a stub, an image or a script in one go.
#pragma once

#include <cstdio>
#include <vector>

#include "base/types.h"

// Appends everything `file` holds (null: nothing) to `bytes` and closes it; false when the file
// could not be opened or read to its end.
inline bool read_file_bytes(FILE* file, std::vector<u8>& bytes) {
    if (file == nullptr) return false;
    u8 chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}
