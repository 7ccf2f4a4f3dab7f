// Reads the files of a container written to a test folder back into memory, for the decoder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/base/test_folder.h"
#include "tests/image/ciso_writer_test_support.h"

namespace ciso_writer_test {

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first file `name` and its siblings `name`.NNN, as many as there are in a row from 000.
inline MemoryOutputs read_part_files(const TestFolder& folder, const std::string& name) {
    MemoryOutputs files;
    files.files[ciso_first_file].bytes = read_file(folder.at(name));
    for (u32 i = 0;; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03u", i);
        const std::filesystem::path sibling = folder.at(name + suffix);
        if (!std::filesystem::exists(sibling)) {
            if (i == 0) continue;  // plain parts start at 001
            break;
        }
        files.files[i].bytes = read_file(sibling);
    }
    return files;
}

}  // namespace ciso_writer_test
