// The media interface: the one way the rest of the system reaches the contents of a disc image.
// Nodes are addressed by caller-chosen 64-bit handles; a path is a list of parts, one per
// component, each given both as wide and as UTF-8 text.
#pragma once

#include <cstddef>

#include "base/errors.h"
#include "base/types.h"

class SeListResult;
class SeVerifyProgress;

// One path component; the media reads only the UTF-8 pair.
struct SePathPart {
    const char16_t* wide_name;
    u32 wide_length;  // characters
    const char* utf8_name;
    u32 utf8_length;  // bytes
};
// Pointers take 4 bytes on the 32-bit target (16 bytes in all) and 8 on 64-bit hosts.
static_assert(sizeof(SePathPart) == 4 * sizeof(void*));

namespace se_type {
inline constexpr u8 file = 1;
inline constexpr u8 directory = 2;
}  // namespace se_type

// Windows attribute bits a node may carry.
namespace se_attribute {
inline constexpr u8 hidden = 0x02;
inline constexpr u8 system = 0x04;
inline constexpr u8 archive = 0x20;
}  // namespace se_attribute

struct SeFileAttribs {
    u8 type;             // se_type
    u8 attribute_flags;  // se_attribute
    u8 reserved[6];      // zero
    u64 file_id;
    u64 size;
    u64 create_time;  // FILETIME values; 0 when the image gives none
    u64 access_time;  // always 0
    u64 write_time;
    u64 change_time;  // always 0
};
static_assert(sizeof(SeFileAttribs) == 56);
static_assert(offsetof(SeFileAttribs, file_id) == 8 && offsetof(SeFileAttribs, size) == 16 &&
              offsetof(SeFileAttribs, create_time) == 24 &&
              offsetof(SeFileAttribs, write_time) == 40 &&
              offsetof(SeFileAttribs, change_time) == 48);

struct SeOpenInfo {
    u64 handle;  // the handle to use from now on: the first opener's
    u64 open_sequence;
    SeFileAttribs attribs;  // Open and Reopen fill type, flags, id, size and the two times
};
static_assert(sizeof(SeOpenInfo) == 72 && offsetof(SeOpenInfo, attribs) == 16);

// What the media recognised a volume as.
enum class SeVolumeKind : u8 {
    iso9660,        // a primary volume descriptor
    joliet,         // a supplementary or enhanced descriptor with UCS-2 names
    iso9660_1999,   // an enhanced descriptor with other names
    supplementary,  // a supplementary descriptor with other names
    udf,            // the file set of the UDF logical volume
};

struct SeVolumeFacts {
    // Its directory under ".$media" (UTF-8, lives as long as the media): "volume01" numbers the
    // descriptors of the descriptor area, "session02volume01" those of a later session.
    const char* directory;
    SeVolumeKind kind;
    u64 create_time;  // FILETIME; 0 when the image gives none
    char16_t* label;  // a heap block for Free; null when memory ran out
};

// Closes a node whatever its open sequence.
inline constexpr u64 se_all_sequences = ~u64(0);

class SeVolume {
public:
    // Drops a reference; the last one destroys the media.
    virtual void Release() = 0;
    // Reads the whole image through the reader, reporting progress.
    virtual err_t Verify(SeVerifyProgress* progress) = 0;
    // Releases a block returned by Open (the wide name) or VolumeInfo (the label).
    virtual void Free(void* block) = 0;
    // Opens the node named by the path (no parts: the root); a requested name is a heap block.
    virtual err_t Open(const SePathPart* parts, u32 count, u64 handle, SeOpenInfo* info,
                       char16_t** name) = 0;
    // se_all_sequences closes; an older sequence than the latest open changes nothing.
    virtual err_t Close(u64 handle, u64 sequence) = 0;
    // Feeds the directory's entries to the sink, resumably; list id 0 means any listing.
    virtual err_t List(u64 handle, u64 list_id, SeListResult* sink) = 0;
    virtual err_t ListEnd(u64 handle, u64 list_id) = 0;
    // Delivers up to `length` bytes at `offset` of the node's data.
    virtual err_t Read(u64 handle, u64 offset, void* buffer, u32 length, u32* done) = 0;
    virtual err_t MediaSize(u64* bytes) = 0;
    // Closes the reader's files; they reopen on the next read.
    virtual err_t CloseFiles() = 0;
    // The creation time and label of the node's volume; handle 0 means the root.
    virtual err_t VolumeInfo(u64 handle, u64* create_time, char16_t** label) = 0;
    // Counts one more open of an open node (handle 0: the root) and describes it.
    virtual err_t Reopen(u64 handle, SeOpenInfo* info) = 0;

    // Planned reads: a caller that knows what it will read announces the whole data of each
    // node in the order it will read them, then starts the plan; the image is then fetched
    // and decoded ahead along it until the plan ends. Only speed depends on a plan: reads that
    // leave it are served as ever. A volume that gains nothing from one keeps these.
    virtual err_t PlanRead(u64) { return err::success; }
    virtual err_t PlanStart() { return err::success; }
    virtual void PlanEnd() {}

protected:
    ~SeVolume() = default;
};
