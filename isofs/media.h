// The media object: an opened disc image (an IsoReader) served as one read-only file tree.
//
// The media owns the reader, recognises the volumes described in the image's volume descriptor
// area and serves all of them through one node tree. Nodes are created lazily: a directory is
// read from the image when it is first walked through or listed, and details that live
// elsewhere on the disc are fetched by queued work items that run in ascending disc position.
// The synthetic directory ".$media" (reached only as the first path component) holds
// "image.iso", the whole image as one file, and one directory per recognised volume; the root
// the caller sees is the last recognised volume's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/disc_sector.h"
#include "base/kvsync_lock.h"
#include "base/rblink.h"
#include "image/iso_reader.h"
#include "isofs/node_arena.h"
#include "isofs/se_volume.h"

namespace IsoFs {

class Volume;

// A run of whole sectors of the image. An extent starting at sector 0 reads as zeros, except
// on a node without a volume ("image.iso"), which reads the image itself.
struct Extent {
    Extent* next;
    u32 start_sector;  // absolute on the image
    u32 sector_count;
};

namespace node_type {
inline constexpr u8 file = se_type::file;
inline constexpr u8 directory = se_type::directory;
}  // namespace node_type

// Status of a node's expansion.
namespace node_status {
inline constexpr u32 unexpanded = 0;
inline constexpr u32 read = err::no_more_entries;             // directory read completely
inline constexpr u32 not_directory = err::invalid_parameter;  // expansion of a file
}  // namespace node_status

// Allocated from the arena with its name behind it, zero-filled, never freed on its own.
struct Node {
    rblink_t open_link;     // in the media's open-node tree
    rblink_t sibling_link;  // in the parent's child tree
    rblink_t* children;     // ordered by name (dir_name_compare)
    Volume* volume;         // reads this directory and runs its work; none for synthetic nodes
    Extent first_extent;    // further extents are chained behind it
    u64 id;                 // unique within the media
    u64 handle;             // the caller's handle while open, else 0
    u64 open_sequence;      // opens since the node was last closed
    u64 create_time;        // FILETIME; 0 when unknown
    u64 write_time;
    u64 size;            // data length in bytes (a directory's: its directory data)
    u32 status;          // node_status, or the error that reading the directory returned
    u16 data_offset;     // offset of the data in its first sector (data embedded in an entry)
    u8 type;             // node_type
    u8 attribute_flags;  // se_attribute
    u8 volume_root;      // 1 on a volume's root node: the volume dies with the media
    char name[];         // UTF-8, NUL-terminated
};
// On the 32-bit target a node costs 114 bytes plus its name.
static_assert(sizeof(void*) != 4 || offsetof(Node, name) + 1 == 114);

// Bytes a node with a name of name_length bytes takes from the arena.
constexpr u32 node_bytes(u32 name_length) { return u32(offsetof(Node, name)) + name_length + 1; }

// A queued piece of work for a node, ordered by its position on the image. Owned by the queue
// while queued and by the node's volume while it runs.
struct ExpandWorkState : rblink_t {
    explicit ExpandWorkState(Node* for_node) : rblink_t{}, node(for_node) {}
    virtual ~ExpandWorkState() = default;

    Node* node;
    u64 position = 0;
};

// What reads one volume's structures. Every operation is called with the media's thread.
class Volume {
public:
    // Destroys and frees the volume.
    virtual void Delete() = 0;
    // Runs one of the volume's work items with a scratch buffer of buffer_size (8192) bytes,
    // then deletes the item or queues it again.
    virtual void RunWork(ExpandWorkState* item, u8* buffer, u32 buffer_size) = 0;
    // Reads a directory's entries into child nodes; sets *ran_work when the queue should run.
    virtual err_t ReadDirectory(Node* node, bool* ran_work) = 0;
    // The volume's creation time and a heap copy of its label.
    virtual err_t Info(u64* create_time, char16_t** label) = 0;
    virtual SeVolumeKind Kind() const = 0;

protected:
    ~Volume() = default;
};

class Media final : public SeVolume {
public:
    static constexpr u32 sector_size = disc_sector_size;
    // The scratch buffer handed to RunWork.
    static constexpr u32 work_buffer_size = 4 * sector_size;

    // Takes ownership of the reader.
    explicit Media(IsoReader* reader);
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    // The opening steps once the reader is probed: the reader's open with a password source on
    // the console handles, the image geometry, ".$media" with "image.iso", the volume scan and
    // the UDF mount.
    err_t Mount(uintptr_t input, uintptr_t output);

    // SeVolume.
    void Release() override;
    err_t Verify(SeVerifyProgress* progress) override;
    void Free(void* block) override;
    err_t Open(const SePathPart* parts, u32 count, u64 handle, SeOpenInfo* info,
               char16_t** name) override;
    err_t Close(u64 handle, u64 sequence) override;
    err_t List(u64 handle, u64 list_id, SeListResult* sink) override;
    err_t ListEnd(u64 handle, u64 list_id) override;
    err_t Read(u64 handle, u64 offset, void* buffer, u32 length, u32* done) override;
    err_t MediaSize(u64* bytes) override;
    err_t CloseFiles() override;
    err_t VolumeInfo(u64 handle, u64* create_time, char16_t** label) override;
    err_t Reopen(u64 handle, SeOpenInfo* info) override;
    err_t PlanRead(u64 handle) override;
    err_t PlanStart() override;
    void PlanEnd() override;

    // The volumes the media recognised, numbered from 0 in the order of their directories; 18
    // after the last. For the tools that show them: no operation of the table, so that a
    // program that never asks does not carry it.
    err_t DescribeVolume(u32 index, SeVolumeFacts* facts);

    // The operations of the volume readers.

    // Adds a child found under the first lookup_length bytes of name, or under its first
    // full_length bytes when the shorter name is taken. 14 when the arena is exhausted.
    err_t AddChild(Node* parent, Volume* volume, const char* name, u32 lookup_length,
                   u32 full_length, u64 id, u8 type, Node** child);
    // Takes a child out of its parent's tree, for a volume that withdraws the nodes it added
    // (a failed mount); the node stays in the arena, unreachable.
    void RemoveChild(Node* parent, Node* child);
    // Appends ceil(length / 2048) sectors from start_sector behind the node's last extent and
    // adds length to its size.
    err_t AddExtent(Node* node, u32 start_sector, u64 length);
    // Queues a work item at a byte position; among equal positions the newest runs first.
    void QueueWork(ExpandWorkState* item, u64 position);
    // Runs every queued item, lowest position first, including items queued meanwhile.
    void RunQueuedWork();
    // Reads the directory's children from the image once, on first use.
    void ExpandNode(Node* node);
    // The child of parent named by the counted name: among names equal but for case the one
    // spelled exactly so, else the first of them; null when none.
    Node* FindChild(Node* parent, const char* name, u32 length);
    // The error that left a directory damaged (unread because the reader could not deliver its
    // data), or 0: also for a directory whose data is merely malformed, which keeps the entries
    // read before the fault.
    err_t Damage(const Node* node) const;

    // Reads image bytes; a range beyond the whole sectors of the image is malformed (11). An
    // error of the reader itself is also kept as the media's read fault.
    err_t ReadImage(u64 position, void* destination, u32 length);
    Node* MediaDirectory() const { return media_directory_; }
    Node* Root() const { return root_; }
    void SetRoot(Node* node) { root_ = node; }
    u32 SectorCount() const { return sector_count_; }
    const Arena& NodeArena() const { return arena_; }

private:
    ~Media();

    // The volume scan of the descriptor area: adds every ISO 9660 volume it recognises and
    // notes a UDF NSR descriptor in *udf_present.
    err_t ScanVolumes(u8* buffer, bool* udf_present);
    err_t ScanSession(u8* buffer, u64 start, u32 session, u32 session_count, bool* udf_present);

    static constexpr u64 zeros_run = ~u64(0);
    template <class Run>
    static err_t WalkData(const Node* node, u64 offset, u64 length, Run run);

    // The index-th volume's root under ".$media", or null.
    Node* VolumeRoot(u32 index) const;
    Node* NodeByHandle(u64 handle);
    // The node a handle names where handle 0 means the root; null when none.
    Node* NodeOrRoot(u64 handle);
    void DeleteCursors(u64 handle);
    // Claims the node's extents as directory data of its volume; 11 when one overlaps a
    // directory already read.
    err_t ClaimDirectoryExtents(const Node* node);
    void MarkDamaged(const Node* node);

    kvsync_lock_t lock_{};  // guards the reference count only
    u32 references_ = 1;
    Arena arena_;
    IsoReader* reader_;
    u32 sector_count_ = 0;
    u64 media_size_ = 0;
    Node* media_directory_ = nullptr;
    Node* root_ = nullptr;
    rblink_t* work_queue_ = nullptr;   // ExpandWorkState by position
    rblink_t* open_nodes_ = nullptr;   // Node::open_link by handle
    rblink_t* cursors_ = nullptr;      // ListCursor by (handle, list id)
    rblink_t* walked_ = nullptr;       // directory extents read, by (volume, sector)
    rblink_t* damaged_ = nullptr;      // damaged directories, by node
    bool damage_unmarked_ = false;     // a damaged directory could not be recorded
    err_t read_fault_ = err::success;  // the first reader error since it was last cleared
};

// Builds the media on a probed reader, which it owns from then on (a failed open destroys it):
// every opening step after the reader registry has found the reader. input and output are the
// console handles of the password prompt (-1: none).
err_t OpenMediaOnReader(IsoReader* reader, uintptr_t input, uintptr_t output, Media** media);

}  // namespace IsoFs
