// Whether two paths name one file, however they are written (another spelling, a link): the
// device and inode on POSIX systems, the volume serial number and file index on Windows.
#pragma once

#include "base/errors.h"
#include "base/types.h"

struct FileIdentity {
    u64 volume;
    u64 file;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or directory at `path`; an error when it cannot be told (2 or 3 for
// one that does not exist).
err_t file_identity(const char16_t* path, FileIdentity* out);
