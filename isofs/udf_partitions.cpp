// UDF partitions and the translation of logical blocks into sectors of the image.
//
// On disk: partition descriptors give each partition's number, starting sector and length; the
// logical volume descriptor's map table says which partitions the volume's partition
// references name. A physical map (type 1) names a partition directly. Of the maps named by an
// entity identifier (type 2), a virtual map names a partition whose blocks would go through a
// virtual allocation table, and a metadata map names a partition whose blocks are those of a
// metadata file recorded in another partition. Sparable maps and the rest are not read.
//
// Strategy: a virtual map is used like a physical one. A metadata partition starts where the
// first extent of its metadata file starts and runs as far as the file's extents are
// contiguous. Every extent is translated together with its length, and one that does not lie
// inside its partition, or whose sector would not fit 32 bits, gets a sector beyond any image.
#include <cstring>

#include "isofs/udf_layout.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

using namespace udf;

namespace {

// Entity identifiers are 23 bytes: the virtual one ends in a NUL, the metadata one fills them.
constexpr char virtual_identifier[] = "*UDF Virtual Partition";
constexpr char metadata_identifier[] = "*UDF Metadata Partition";
static_assert(sizeof(virtual_identifier) == partition_map::entity_identifier_size &&
              sizeof(metadata_identifier) == partition_map::entity_identifier_size + 1);

bool names_entity(const u8* map, const char* identifier) {
    return std::memcmp(map + partition_map::entity_identifier, identifier,
                       partition_map::entity_identifier_size) == 0;
}

}  // namespace

namespace udf {

u32 parse_partition_maps(const u8* descriptor, PartitionMap maps[max_partition_maps]) {
    const u32 table_length = load_le32(descriptor + logical_volume::map_table_length);
    const u32 wanted = load_le32(descriptor + logical_volume::map_count);
    const u8* table = descriptor + logical_volume::maps;
    u32 count = 0;
    for (u32 u = 0; count < wanted && count < max_partition_maps;) {
        if (u + partition_map::header_size > table_length) break;
        const u8* map = table + u;
        const u32 m = map[partition_map::length];
        u += m;
        if (m % 2 != 0 || u > table_length) break;
        const u8 type = map[partition_map::type];
        if (type == partition_map::type_physical && m >= partition_map::physical_min_length) {
            maps[count++] = {load_le16(map + partition_map::physical_number), false, 0, nullptr};
        } else if (type == partition_map::type_identified &&
                   m >= partition_map::identified_min_length &&
                   names_entity(map, virtual_identifier)) {
            maps[count++] = {load_le16(map + partition_map::identified_number), false, 0, nullptr};
        } else if (type == partition_map::type_identified &&
                   m >= partition_map::identified_min_length &&
                   names_entity(map, metadata_identifier)) {
            maps[count++] = {load_le16(map + partition_map::identified_number), true,
                             load_le32(map + partition_map::metadata_file_location), nullptr};
        } else {
            break;
        }
    }
    return count;
}

}  // namespace udf

void UdfVolume::SetPartitions(const VolumeDescriptors& found) {
    map_count_ = found.map_count;
    for (u32 i = 0; i < map_count_; ++i) {
        partition_start_[i] = 0;
        partition_length_[i] = unbounded;
        // The last descriptor of a partition number counts.
        for (u32 p = 0; p < found.partition_count; ++p)
            if (found.partitions[p].number == found.maps[i].number) {
                partition_start_[i] = found.partitions[p].start;
                partition_length_[i] = found.partitions[p].length;
            }
    }
}

void UdfVolume::UseMetadataFiles(const VolumeDescriptors& found) {
    for (u32 i = 0; i < map_count_; ++i) {
        const Node* file = found.maps[i].metadata_node;
        if (!found.maps[i].metadata || file == nullptr) continue;
        const Extent* e = &file->first_extent;
        partition_start_[i] = e->start_sector;
        u64 sectors = e->sector_count;
        for (e = e->next; e != nullptr && e->start_sector == partition_start_[i] + sectors;
             e = e->next)
            sectors += e->sector_count;
        partition_length_[i] = sectors < unbounded ? u32(sectors) : unbounded;
    }
}

u32 UdfVolume::Translate(u32 reference, u32 block, u64 length) const {
    u64 start = 0;
    u64 partition_length = unbounded;
    if (map_count_ > 0) {
        const u32 map = reference < map_count_ ? reference : 0;
        start = partition_start_[map];
        partition_length = partition_length_[map];
    }
    const u64 sectors = (length + sector_size_ - 1) / sector_size_;
    if (u64(block) + sectors > partition_length) return unaddressable;
    const u64 sector = start + block;
    return sector < unaddressable ? u32(sector) : unaddressable;
}

}  // namespace IsoFs
