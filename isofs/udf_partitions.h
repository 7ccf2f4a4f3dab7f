// UDF partitions as the main volume descriptor sequence describes them: the partition
// descriptors and the partition maps of the logical volume descriptor.
#pragma once

#include "base/types.h"

namespace IsoFs {

struct Node;

namespace udf {

inline constexpr u32 max_partition_descriptors = 20;
inline constexpr u32 max_partition_maps = 10;
// Where an extent lies outside its partition or past 32-bit sector numbers: a sector beyond
// every image, so that reading it fails as malformed.
inline constexpr u32 unaddressable = 0xFFFFFFFFu;
// The length of a partition without a descriptor: the image alone bounds it.
inline constexpr u32 unbounded = 0xFFFFFFFFu;

struct PartitionDescriptor {
    u32 number;
    u32 start;   // sector
    u32 length;  // sectors
};

struct PartitionMap {
    u32 number;                  // the partition descriptor's number it maps
    bool metadata;               // a metadata partition: its blocks are those of a file
    u32 metadata_file_location;  // block of the metadata file's entry, in the partition
    Node* metadata_node;         // "udf_metadata_%u"
};

// Parses the maps of a logical volume descriptor (512 bytes, its map table checked to fit)
// into maps; returns how many were recognised. An unrecognised map ends the table.
u32 parse_partition_maps(const u8* descriptor, PartitionMap maps[max_partition_maps]);

}  // namespace udf
}  // namespace IsoFs
