// The steps of the walk: the listing sink that takes one entry at a time, and the opening and
// extraction of one entry.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "extract/extract_media.h"
#include "isofs/se_list_result.h"

namespace Extract {

// Bytes moved from the media to the file in one transfer.
inline constexpr u32 transfer_size = 0x40000;

// One directory or file being processed, on the stack of the step that handles it.
class File final : public SeListResult {
public:
    // Clears the slot that is to receive the entry's name.
    explicit File(SePathPart* slot);
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Takes one entry into the slot, unless the slot holds a name already; never asks for more.
    // An entry whose names cannot be copied is refused, which the pool's failures tell.
    bool Add(const SeFileAttribs* entry, const char* name, bool* more) override;
    void NoMore() override {}

    kv_mp_c pool;  // the entry's names and target path
    u64 handle = 0;
    u64 list_id = 0;
    // Until the entry is known: the slot for its name; afterwards one past it, so that
    // part - parts is the entry's count of path parts.
    SePathPart* part;
    SeFileAttribs attribs{};
};

// Opens the node named by the path parts before file.part (none: the root) under a new handle.
err_t OpenEntry(Context& context, File& file);
// Creates the directory and extracts its entries; closes dir's handle. While planning only
// its entries are walked.
err_t ExtractDirectory(Context& context, const char16_t* path, File& dir);
// Writes the file's data and times and hands it to the closer; closes file's handle. While
// planning it announces the file's data to the media instead.
err_t ExtractFile(Context& context, const char16_t* path, File& file);

// True when the name is one plain path component: not empty, not only dots ("." and "..", and
// the longer runs that the path layer reads as going up more levels), and free of "\", "/"
// and ":".
bool is_plain_entry_name(const char16_t* name, u32 length);

}  // namespace Extract
