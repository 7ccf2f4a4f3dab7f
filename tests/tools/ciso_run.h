// Runs the ciso command in-process with captured streams, and compares folder trees.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ciso/ciso_main.h"

struct CisoResult {
    int code;
    std::string out;
    std::string err;
};

class CapturedConsole final : public CisoConsole {
public:
    err_t write(CisoStream stream, std::string_view text) override {
        if (stream == CisoStream::out && out_error != err::success) return out_error;
        (stream == CisoStream::out ? out : err) += text;
        return err::success;
    }
    bool is_terminal(CisoStream) override { return terminal; }

    std::string out;
    std::string err;
    bool terminal = false;
    err_t out_error = err::success;  // every write to standard output fails with it
};

// ciso with these arguments (UTF-8), as the entry point would call it.
inline CisoResult run_ciso(const std::vector<std::string>& args, bool terminal = false) {
    std::vector<std::u16string> wide{u"ciso"};
    for (const std::string& arg : args) wide.push_back(utf16(arg));
    CapturedConsole console;
    console.terminal = terminal;
    const int code = ciso_main(console, wide.data(), u32(wide.size()));
    return {code, console.out, console.err};
}

inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every entry below the root: relative path (UTF-8, "/" separated, folders with a trailing
// "/") to its bytes.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::u8string relative = entry.path().lexically_relative(root).generic_u8string();
        std::string name(relative.begin(), relative.end());
        if (entry.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = file_bytes(entry.path());
    }
    return tree;
}

inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}
