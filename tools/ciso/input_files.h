// The files a command reads, which none of its outputs may replace: the input, the parts it was
// found in, bundle's stub. Compared by identity, so that another spelling of a path or a link
// to the file is caught too.
#pragma once

#include <string>
#include <vector>

#include "tools/ciso/file_identity.h"

class InputFiles {
public:
    // `role` names the file in an error ("the input", "part 2 of the input"). A file whose
    // identity cannot be told is skipped: it is not one an output could replace.
    void add(const std::u16string& path, std::string role);

    // The error when `output` is one of the files; empty otherwise.
    std::string problem(const std::u16string& output) const;

private:
    struct File {
        std::string role;
        FileIdentity identity;
    };
    std::vector<File> files_;
};
