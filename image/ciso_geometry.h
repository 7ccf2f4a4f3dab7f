// The container's geometry as the media record states it, the sizes and position of the index
// tables, the block start table, and the continuity of the data stream over the parts.
#pragma once

#include "base/errors.h"
#include "image/ciso_format.h"
#include "image/ciso_records.h"

struct CisoGeometry {
    u64 block_count;
    u32 block_size;
    u32 last_block_size;
    u64 image_size;
    u32 digest_size;            // of the hash kind: 0, 4 or 32
    u32 hash_table_size;        // 0 without hashes
    u32 block_size_table_size;  // 0 for stored blocks
    u32 patch_area_size;
};

inline constexpr u32 ciso_min_block_size = 0x800;
inline constexpr u32 ciso_max_block_size = 0x400000;

// Checks an accepted media record's kinds and geometry and derives the table sizes, in the
// order a reader reports them: unsupported_revision for the hash kind or the cipher kind,
// bad_format for the block size, last block size, patch area size or a block count of 0, then
// unsupported_revision for a block count of 2^32 - 1 or more, the compression method, or a
// table size beyond 32 bits. *out is zeroed first.
err_t ciso_geometry(const CisoMediaRecord& record, CisoGeometry* out);

// The three index tables together; they end where the media record begins.
u64 ciso_tables_size(const CisoGeometry& geometry);
// The stream offset of the first index table (the hash table, or the next one present) in a data
// stream of `stream_length` bytes: bad_format when the tables do not fit in front of it. Call it
// before allocating the tables, so a hostile record cannot claim more than the parts hold.
err_t ciso_tables_start(const CisoGeometry& geometry, u64 stream_length, u64* start);

// The bytes of a block start table (block count + 1 stream offsets): unsupported_revision
// beyond 32 bits.
err_t ciso_block_start_table_size(u64 block_count, u32* bytes);
// Fills `starts` (block count + 1 entries) from the block size table: entry 0 is 0, entry i+1
// entry i plus the stored size of block i. bad_format when a stored size is not a multiple of 32
// or above the block size, or when the blocks and tables do not add up to the stream length.
err_t ciso_block_starts(const u8* block_size_table, const CisoGeometry& geometry, u64 stream_length,
                        u64* starts);

// The parts' data in part-index order must continue the stream without gaps or overlaps. Missing
// parts are given the offset where their data would begin; the part after a run of missing ones
// must start at a multiple of 32 not below it.
class CisoStreamWalk {
public:
    // A present part: 0, or bad_format when it does not continue the stream.
    err_t present(u64 stream_offset, const CisoPartExtent& extent);
    // A missing part: the stream offset it is given.
    u64 missing();
    // After the last part: the data stream length.
    u64 length() const { return running_; }

private:
    u64 running_ = 0;
    bool after_missing_ = false;
};
