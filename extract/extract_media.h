// Extraction: copies the whole file tree of an opened media into a directory of the local file
// system. The walk is depth-first through the media's own interface (Open, List, Read, Close),
// one listed entry per List call, in the media's name order; each directory is finished before
// its next sibling. The same walk is made once before without writing anything, as the plan of
// the reads: the media then decodes the image ahead along it, each block once. Written files
// go, still open, to the closer, which is empty again when the extraction returns.
#pragma once

#include "base/errors.h"
#include "base/types.h"
#include "extract/closer.h"
#include "isofs/se_volume.h"

namespace Extract {

// Slots of the path-part stack. A directory with path_slots - 1 path parts is created but its
// entries are not walked, so only path_slots - 1 slots are ever used: an entry with more path
// parts than max_path_parts fails the extraction with 206.
inline constexpr u32 path_slots = 50;
inline constexpr u32 max_path_parts = path_slots - 1;

// One per extraction, on the caller's stack.
struct Context {
    SeVolume* media;  // not owned
    // Slot k holds the name of the path component at depth k + 1.
    SePathPart parts[path_slots];
    u64 counter;  // the last media handle or list id handed out
    Closer closer;
    // The first walk only plans: it lists every directory and announces every file's data to
    // the media, creating and writing nothing.
    bool planning;
};

}  // namespace Extract

// Writes every file of the media's root tree below `target` (created when missing). 0 when
// every file was written; otherwise the first error, of the media or of the file system, with
// the files written before it left on disk. 11 for an entry whose name is not one plain path
// component: such a name is never joined into a target path. 206 for an entry nested deeper
// than Extract::max_path_parts below the root, which the walk does not reach.
err_t ExtractMedia(const char16_t* target, SeVolume* media);
