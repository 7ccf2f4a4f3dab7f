// The folder a folder image is made of, read once before the image is built: every entry
// checked (readable, a name the image keeps as it is, links resolved), identical files found,
// and the files put in the order their data takes in the image.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/types.h"

// ISO 9660:1999 identifiers hold at most 207 bytes.
inline constexpr u32 folder_name_max_bytes = 207;

struct FolderEntry {
    std::string name;    // as the folder holds it, UTF-8; empty for the root
    std::string path;    // below the packed folder ("docs/guide.txt"), for messages
    std::string source;  // where its contents are read: a link's target for a link
    u32 parent;          // index of the folder it is in; the root (entry 0) is its own parent
    bool directory;
    u32 mode;  // permission bits
    u32 uid;
    u32 gid;
    i64 access_time;  // seconds since 1970 UTC
    i64 change_time;
    i64 write_time;
    u64 size;
    u64 device;
    u64 inode;
    bool elf;     // a file: it starts as ELF programs and libraries do
    u32 same_as;  // a file: the first file of identical contents (itself when it is the first)
    u32 rank;     // a file: its place in the data order, 0 first; shared by identical files
};

// Reads `folder` (an absolute POSIX path) into `out`, parents before their children, the
// children of each folder in byte order of their names. A symbolic link is taken as what it
// points to, which must lie inside the folder and must not be a folder that holds the link.
// On failure *problem names the entry and what is wrong with it.
err_t folder_tree_read(const std::string& folder, std::vector<FolderEntry>* out,
                       std::string* problem);

// Marks identical files (`same_as`): the same file reached twice (hard or symbolic links), or
// files of equal size and equal SHA-256 of their contents. Reads only files whose size another
// file shares.
err_t folder_tree_share(std::vector<FolderEntry>* entries, std::string* problem);

// Ranks the files (`rank`) by kind, so that similar contents lie together: ELF files first, in
// the order of the walk (the libraries of one program mostly share a folder), then the others
// as solid archivers order their streams: by extension (ASCII letters without case), then by
// name, then by path. Files identical to an earlier one take its rank.
void folder_tree_rank(std::vector<FolderEntry>* entries);

// The times of reproducible output: every time later than `epoch` (when it is unset, the newest
// modification time among the entries) becomes the epoch, access and change times (which say
// when the files were copied or read here, not what they hold) become the modification time,
// and owners become 0. Returns the epoch.
i64 folder_tree_settle(std::vector<FolderEntry>* entries, std::optional<i64> epoch);
