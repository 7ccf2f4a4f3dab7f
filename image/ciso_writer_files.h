// The files of a container on disk, for ciso_write: the first file at the path given, and each
// sibling named like it followed by "." and its part index in three digits or more
// ("image.ciso.001", "setup.exe.000"), as a reader finds siblings beside the first file.
#pragma once

#include "base/errors.h"
#include "base/owner.h"
#include "base/pool.h"
#include "image/ciso_writer.h"

// A sibling's name: from `allocator`, null when memory runs out.
char16_t* ciso_sibling_name(malloc_i& allocator, const char16_t* first_path, u32 part_index);

class CisoFileOutputs final : public CisoOutputs {
public:
    // `first_path` must outlive the object.
    explicit CisoFileOutputs(const char16_t* first_path);
    // Closes whatever is still open; the files stay.
    ~CisoFileOutputs();
    CisoFileOutputs(const CisoFileOutputs&) = delete;
    CisoFileOutputs& operator=(const CisoFileOutputs&) = delete;

    // Creates the file, or empties it when it exists.
    err_t open(u32 file, CisoOutput** out) override;
    err_t close(CisoOutput* out) override;

    // Deletes every file opened through this object: what a failed ciso_write leaves.
    void remove_all();

private:
    class File;

    const char16_t* first;
    unique_array_t<unique_t<File>> files;
    u32 count = 0;
    u32 capacity = 0;
};
