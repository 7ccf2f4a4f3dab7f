// The compact image container as its callers see it: a container opens through the reader
// registry like any image; these calls tell what it states about itself and which of its part
// files were found, set the cache size of the readers opened from now on and the memory of the
// plans started from now on, and count the blocks all readers fetched and decoded. The reader
// itself is image/'s own.
#pragma once

#include "image/ciso_format.h"
#include "image/ciso_geometry.h"

class IsoReader;
class CisoReader;

inline constexpr u32 ciso_cache_node_count = 6;
// The decoded blocks each reader opened from now on keeps: ciso_cache_node_count, or more for a
// program that walks whole trees (an extraction jumps between folders whose data lies apart and
// would decode a block again for every return). Set it before opening images; counts below
// ciso_cache_node_count are taken as that. Nodes beyond ciso_cache_node_count that cannot be
// had are done without.
void ciso_set_cache_nodes(u32 count);
u32 ciso_cache_nodes();

// Bytes the planned reads of a reader may take for decoded blocks and the workers' codecs, read
// when a plan starts. The default keeps the launcher's working set under 256 MiB at the largest
// block size (with its six cache nodes, scratch and decoder); the ciso tool allows more.
inline constexpr u64 ciso_default_plan_memory = u64(176) << 20;
void ciso_set_plan_memory(u64 bytes);

// The container behind an opened image reader; null when the image is no container.
const CisoReader* ciso_container(const IsoReader* reader);

// What an opened container states about itself, for tools that describe it.
struct CisoFacts {
    CisoId media_id;
    CisoId set_id;
    CisoGeometry geometry;
    u8 method;     // ciso_method_*
    u8 hash_kind;  // ciso_hash_*
    u32 part_count;
    u64 stream_length;  // the data stream: blocks and index tables
    u32 patch_count;
    u32 extension_count;  // records behind the media record, the locator included
};
CisoFacts ciso_facts(const CisoReader& container);

// The file found for part `index` (below the part count); null for a missing part.
const char16_t* ciso_part_path(const CisoReader& container, u32 index);

// The blocks whose stored bytes lie, wholly or partly, in parts no file holds: reads of them fail
// with end_of_data.
struct CisoUnreadable {
    u64 block_count;
    u32 first_part;  // the first of the missing parts whose share holds the lowest of them
};
CisoUnreadable ciso_unreadable(const CisoReader& container);

// Blocks fetched from the part files (stored bytes read) and blocks decoded, by every reader
// of the process so far: what a whole extraction or verification cost.
struct CisoBlockCounts {
    u64 fetched;
    u64 decoded;
};
CisoBlockCounts ciso_block_counts();
