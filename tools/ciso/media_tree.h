// The media of a FILE, for the commands that look into it: opening through the reader registry
// and the media, and walking directories by UTF-8 paths.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/owner.h"
#include "isofs/media.h"

// A fresh node handle: handles are the caller's choice, one per open, for the whole process.
u64 media_next_handle();

class CisoReader;

// Opens FILE as media, without a password prompt. `container` (optional) is then the media's
// reader when FILE is a container, else null: it lives as long as the media.
err_t media_open(const std::u16string& path, ref_t<IsoFs::Media>* media,
                 const CisoReader** container = nullptr);

struct MediaEntry {
    std::string name;  // UTF-8
    SeFileAttribs attribs;
};

// "a/b" as its components; empty components (doubled or outer slashes) are dropped.
std::vector<std::string> media_path_parts(const std::string& path);

// The node at `path` (no parts: the root) and, for a directory, its entries in the media's
// order. 3 for a path that names nothing.
err_t media_list(SeVolume& media, const std::vector<std::string>& path, SeFileAttribs* node,
                 std::vector<MediaEntry>* entries);
