// UDF volume reader: the mount.
//
// On disk: an anchor volume descriptor pointer at sector 256 (or at the last sector, or 256
// sectors before it) gives the extent of the main volume descriptor sequence, a run of
// descriptors that a volume descriptor pointer may continue elsewhere. The sequence holds the
// primary volume descriptor (label and recording time), partition descriptors (number, start,
// length) and the logical volume descriptor (label, block size, the file set descriptor's
// address and the partition maps). The file set descriptor gives the root directory's ICB, the
// address of the root's file entry.
//
// Strategy: descriptors are read through their tags only; CRCs, tag locations, the domain and
// the revision are not checked, and neither the reserve sequence nor the integrity sequence is
// read. The metadata files of metadata partitions are read first (their entries are addressed
// through the physical partition behind them), then the file set, then the root's entry by
// queued work. A mount that fails takes away every node it added.
#include "isofs/udf_volume.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/format.h"
#include "base/str.h"
#include "isofs/udf_layout.h"
#include "isofs/udf_names.h"
#include "isofs/udf_time.h"

namespace IsoFs {

using namespace udf;

namespace {

// Far more descriptors than any recorder writes; a sequence that runs longer loops through its
// pointers.
constexpr u32 max_sequence_descriptors = 1024;
constexpr char root_name[] = "udf";
constexpr u32 metadata_name_size = 50;

u64 sectors_for(u32 bytes) { return (u64(bytes) + sector_size - 1) / sector_size; }

bool read_anchor(Media& media, u64 sector, u8* buffer) {
    return ReadTagged(media, sector * sector_size, buffer, short_descriptor_size) == err::success &&
           tag_identifier(buffer) == tag_id::anchor;
}

bool find_anchor(Media& media, u8* buffer) {
    const u32 count = media.SectorCount();
    if (read_anchor(media, anchor_sector, buffer)) return true;
    if (count != 0 && read_anchor(media, count - 1, buffer)) return true;
    return count > anchor_sector && read_anchor(media, count - 1 - anchor_sector, buffer);
}

void read_logical_volume(const u8* descriptor, VolumeDescriptors& found) {
    DecodeDString(descriptor + logical_volume::identifier, logical_volume::identifier_size,
                  found.label);
    const u32 table_length = load_le32(descriptor + logical_volume::map_table_length);
    if (table_length > short_descriptor_size - logical_volume::maps ||
        load_le32(descriptor + logical_volume::block_size) != sector_size)
        return;
    std::memcpy(found.file_set, descriptor + logical_volume::file_set, sizeof(found.file_set));
    found.map_count = parse_partition_maps(descriptor, found.maps);
}

// Walks the main volume descriptor sequence the anchor in buffer points to. 11 when it runs
// longer than any sound sequence.
err_t walk_sequence(Media& media, u8* buffer, VolumeDescriptors& found) {
    const u8* extent = buffer + anchor::main_sequence;
    u64 next = load_le32(extent + extent::location);
    u64 end = next + sectors_for(load_le32(extent + extent::length));
    for (u32 read = 0; next < end; ++read) {
        if (read == max_sequence_descriptors) return err::bad_format;
        if (ReadTagged(media, next * sector_size, buffer, sector_size) != err::success) break;
        ++next;
        switch (tag_identifier(buffer)) {
            case tag_id::primary_volume:
                DecodeDString(buffer + primary_volume::volume_identifier,
                              primary_volume::volume_identifier_size, found.label);
                found.recording_time = UdfTimeToFileTime(buffer + primary_volume::recording_time);
                break;
            case tag_id::volume_pointer: {
                const u8* pointer = buffer + volume_pointer::next_sequence;
                next = load_le32(pointer + extent::location);
                end = next + sectors_for(load_le32(pointer + extent::length));
                break;
            }
            case tag_id::partition:
                if (found.partition_count < max_partition_descriptors)
                    found.partitions[found.partition_count++] = {
                        load_le16(buffer + partition::number), load_le32(buffer + partition::start),
                        load_le32(buffer + partition::length)};
                break;
            case tag_id::logical_volume:
                read_logical_volume(buffer, found);
                break;
            default:
                // The terminating descriptor (8) and the rest: the walk goes on.
                break;
        }
    }
    return err::success;
}

}  // namespace

err_t ReadTagged(Media& media, u64 position, u8* buffer, u32 length) {
    const err_t error = media.ReadImage(position, buffer, length);
    if (error != err::success) return error;
    return tag_is_valid(buffer) ? err::success : err::bad_format;
}

UdfVolume::UdfVolume(Media& media) : media_(media), work_budget_(media.SectorCount()) {}

void UdfVolume::Delete() {
    std::free(label_);
    delete this;
}

err_t UdfVolume::Info(u64* create_time, char16_t** label) {
    *create_time = recording_time_;
    *label = str::heap_dup(label_);
    return err::success;
}

UdfVolume::IcbAddress UdfVolume::Address(const u8* long_ad) const {
    const u32 length = load_le32(long_ad + ad::length) & ad::length_mask;
    const u32 reference = load_le16(long_ad + ad::long_partition);
    return {length, reference, Translate(reference, load_le32(long_ad + ad::long_block), length)};
}

void UdfVolume::QueueEntry(Node* node, const IcbAddress& icb) {
    // Without memory the node simply stays without details.
    auto* work = new (std::nothrow) UdfExpandWorkState(node, icb.length, icb.sector, icb.reference);
    if (work != nullptr) media_.QueueWork(work, u64(icb.sector) * sector_size_);
}

err_t UdfVolume::AddMetadataFiles(VolumeDescriptors& found) {
    for (u32 i = 0; i < map_count_; ++i) {
        PartitionMap& map = found.maps[i];
        if (!map.metadata) continue;
        char name[metadata_name_size];
        const u32 length = format_into(name, metadata_name_size, "udf_metadata_%u", i);
        const u32 sector = Translate(i, map.metadata_file_location, sector_size_);
        const err_t error =
            media_.AddChild(media_.MediaDirectory(), this, name, length, length,
                            u64(sector) * sector_size_ + 1, node_type::file, &map.metadata_node);
        if (error != err::success) return error;
        auto* work =
            new (std::nothrow) UdfExpandWorkState(map.metadata_node, sector_size_, sector, i);
        if (work == nullptr) return err::out_of_memory;
        media_.QueueWork(work, u64(sector) * sector_size_);
    }
    return err::success;
}

err_t UdfVolume::ReadFileSet(const VolumeDescriptors& found, u8* buffer) {
    const IcbAddress file_set = Address(found.file_set);
    const err_t error =
        ReadTagged(media_, u64(file_set.sector) * sector_size_, buffer, short_descriptor_size);
    if (error != err::success) return error;
    if (tag_identifier(buffer) != tag_id::file_set) return err::bad_format;
    recording_time_ = UdfTimeToFileTime(buffer + file_set::recording_time);
    char16_t label[label_units];
    std::memcpy(label, found.label, sizeof(label));
    DecodeDString(buffer + file_set::logical_volume_identifier,
                  file_set::logical_volume_identifier_size, label);
    DecodeDString(buffer + file_set::identifier, file_set::identifier_size, label);
    label_ = str::heap_dup(label);
    return label_ == nullptr ? err::out_of_memory : err::success;
}

err_t UdfVolume::AddRoot(const u8* file_set_descriptor) {
    const IcbAddress icb = Address(file_set_descriptor + file_set::root);
    constexpr u32 name_length = sizeof(root_name) - 1;
    Node* root = nullptr;
    const err_t error =
        media_.AddChild(media_.MediaDirectory(), this, root_name, name_length, name_length,
                        u64(icb.sector) * sector_size_ + 1, node_type::directory, &root);
    if (error != err::success) return error;
    root->volume_root = 1;
    root->write_time = recording_time_;
    media_.SetRoot(root);
    QueueEntry(root, icb);
    return err::success;
}

err_t UdfVolume::Abandon(const VolumeDescriptors& found, err_t error) {
    for (u32 i = 0; i < map_count_; ++i)
        if (found.maps[i].metadata_node != nullptr)
            media_.RemoveChild(media_.MediaDirectory(), found.maps[i].metadata_node);
    Delete();
    return error;
}

err_t UdfVolume::Mount(VolumeDescriptors& found, u8* buffer) {
    SetPartitions(found);
    const err_t added = AddMetadataFiles(found);
    // Reads the metadata files' entries; it also leaves no work of this volume queued should
    // the mount fail.
    media_.RunQueuedWork();
    if (added != err::success) return Abandon(found, added);
    UseMetadataFiles(found);
    err_t error = ReadFileSet(found, buffer);
    if (error == err::success) error = AddRoot(buffer);
    return error == err::success ? err::success : Abandon(found, error);
}

err_t MountUdf(Media& media, u8* buffer) {
    VolumeDescriptors found{};
    // Without an anchor there are no descriptors, and the file set is looked for at block 0.
    if (find_anchor(media, buffer)) {
        const err_t error = walk_sequence(media, buffer, found);
        if (error != err::success) return error;
    }
    auto* volume = new (std::nothrow) UdfVolume(media);
    if (volume == nullptr) return err::out_of_memory;
    return volume->Mount(found, buffer);
}

}  // namespace IsoFs
