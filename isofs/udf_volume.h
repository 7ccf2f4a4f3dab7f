// UDF volumes: the file set of a UDF logical volume, mounted as the directory "udf" under
// ".$media" that becomes the media's root.
#pragma once

#include "isofs/media.h"
#include "isofs/udf_partitions.h"

namespace IsoFs {

namespace udf {

// Room for a label of 49 characters and its terminator.
inline constexpr u32 label_units = 50;

// What the main volume descriptor sequence told the mount.
struct VolumeDescriptors {
    PartitionDescriptor partitions[max_partition_descriptors];
    u32 partition_count;
    PartitionMap maps[max_partition_maps];
    u32 map_count;
    u8 file_set[16];  // long_ad of the file set descriptor; zeros without a logical volume
    char16_t label[label_units];
    u64 recording_time;
};

}  // namespace udf

// The details of one node still to be read: an ICB extent with the node's file entry, a
// continuation of its allocation descriptors, or its extended attributes.
struct UdfExpandWorkState final : ExpandWorkState {
    UdfExpandWorkState(Node* for_node, u32 length, u32 at_sector, u32 reference)
        : ExpandWorkState(for_node),
          extent_length(length),
          sector(at_sector),
          partition_reference(reference),
          mark_sector(at_sector),
          mark_length(length),
          mark_reference(reference) {}

    u32 allocation_type = 0;  // of the node's file entry: 0 short, 1 long, 2 extended, 3 embedded
    u32 extent_length;        // bytes to read
    u32 sector;               // absolute sector of the descriptor to read next
    u32 partition_reference;  // of short allocation descriptors

    // Reads an extended attribute area only: an entry found there is not the node's.
    bool extended_attributes = false;
    // Whether the item read before; the first sector of its first run costs no budget.
    bool started = false;
    // A chain of continuations that comes back to a state it was in loops. The mark is the
    // state the chain had when the steps since it last moved reached a power of two.
    u32 mark_sector;
    u32 mark_length;
    u32 mark_reference;
    u64 mark_power = 1;
    u64 mark_steps = 0;
};

class UdfVolume final : public Volume {
public:
    explicit UdfVolume(Media& media);

    void Delete() override;
    // Reads a file entry, indirect entry, allocation extent descriptor or extended attribute
    // area for the item's node.
    void RunWork(ExpandWorkState* item, u8* buffer, u32 buffer_size) override;
    err_t ReadDirectory(Node* node, bool* ran_work) override;
    err_t Info(u64* create_time, char16_t** label) override;
    SeVolumeKind Kind() const override { return SeVolumeKind::udf; }

    // The sector of a block of the partition the reference names (a reference beyond the maps
    // names the first), for an extent of length bytes starting there; unaddressable when the
    // extent does not lie inside the partition.
    u32 Translate(u32 reference, u32 block, u64 length) const;

private:
    friend err_t MountUdf(Media& media, u8* buffer);
    struct Scratch;
    // Where an ICB (or another extent named by a long_ad) lies.
    struct IcbAddress {
        u32 length;  // bytes
        u32 reference;
        u32 sector;
    };

    ~UdfVolume() = default;
    IcbAddress Address(const u8* long_ad) const;

    // The mount once the descriptors are known; deletes the volume when it fails.
    err_t Mount(udf::VolumeDescriptors& found, u8* buffer);
    // Takes the partitions of the maps from the partition descriptors.
    void SetPartitions(const udf::VolumeDescriptors& found);
    err_t AddMetadataFiles(udf::VolumeDescriptors& found);
    // A metadata partition's blocks are those of its file's first contiguous run of sectors.
    void UseMetadataFiles(const udf::VolumeDescriptors& found);
    // Reads the file set descriptor into buffer: the recording time and the label.
    err_t ReadFileSet(const udf::VolumeDescriptors& found, u8* buffer);
    err_t AddRoot(const u8* file_set_descriptor);
    // Undoes a failed mount: no node names the volume any longer, and it is deleted.
    err_t Abandon(const udf::VolumeDescriptors& found, err_t error);

    err_t ReadEntries(Node* directory, Scratch& scratch);
    // Queues the reading of the node's file entry.
    void QueueEntry(Node* node, const IcbAddress& icb);

    // Charges a sector that work reads beyond an item's first; false when the budget is spent.
    bool Charge(UdfExpandWorkState* w);
    // The node's file entry or extended file entry; true when it queued w again to read the
    // node's extended attributes.
    bool ReadEntry(UdfExpandWorkState* w, u8* entry, u32 entry_sector, bool* continuation,
                   bool* damaged);
    // Reads the attributes behind the entry's attribute ICB, unless the node has its creation
    // time: by w itself when its descriptors do not continue (true: w is queued), else by a new
    // item.
    bool QueueAttributes(UdfExpandWorkState* w, const IcbAddress& attributes, bool continuation);
    // The allocation descriptors of w's node at offset..offset+length of a sector in memory;
    // true when they continue in another extent, which w then names. *damaged when that
    // continuation loops.
    bool WalkAllocationDescriptors(UdfExpandWorkState* w, u8* bytes, u32 sector, u32 offset,
                                   u32 length, bool* damaged);
    // Moves w along its chain of continuations; false when the chain comes back to a state it
    // was in.
    static bool Follow(UdfExpandWorkState* w, const IcbAddress& next);

    Media& media_;
    u32 sector_size_ = Media::sector_size;
    u32 map_count_ = 0;
    u32 partition_start_[udf::max_partition_maps] = {};
    u32 partition_length_[udf::max_partition_maps] = {};  // sectors
    u64 recording_time_ = 0;
    char16_t* label_ = nullptr;  // heap
    // Sectors the volume's work may read beyond the first of each item: in a sound image every
    // continuation, indirect entry and extended attribute area is read once, so the image's
    // sector count is enough, and nodes sharing a long chain cannot multiply the work.
    u32 work_budget_;
};

// Reads a descriptor of length bytes at position: a read error, 11 when its tag is not valid,
// else 0.
err_t ReadTagged(Media& media, u64 position, u8* buffer, u32 length);

// Mounts the UDF volume of the image, if there is one, with the 2048-byte scan buffer: "udf"
// under ".$media" becomes the media's root, beside a file per metadata partition. A failed
// mount leaves ".$media" as it was.
err_t MountUdf(Media& media, u8* buffer);

}  // namespace IsoFs
