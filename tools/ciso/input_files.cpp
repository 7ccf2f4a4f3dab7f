/*
 * Records the identity of each input file beside its role, then compares an output's identity with
 * them in order; the first match gives the error, and an output without a readable identity gives
 * none.
 */
#include "tools/ciso/input_files.h"

void InputFiles::add(const std::u16string& path, std::string role) {
    FileIdentity identity{};
    if (file_identity(path.c_str(), &identity) == err::success)
        files_.push_back({std::move(role), identity});
}

std::string InputFiles::problem(const std::u16string& output) const {
    FileIdentity identity{};
    if (file_identity(output.c_str(), &identity) != err::success) return {};
    for (const File& file : files_)
        if (file.identity == identity)
            return "is " + file.role + ", which the output would destroy; name another output";
    return {};
}
