// The reader of the compact image container (`CisoReader`), inside image/: finds the container's
// part files, checks its media record and index tables, and serves any byte range of the disc
// image through a cache of six decoded blocks, with the patch records laid over every read. Reads
// that go forward through the image have the next blocks decoded ahead on workers of the base
// pool. Callers outside image/ see it through image/ciso_reader.h.
#pragma once

#include <optional>

#include "base/gate.h"
#include "base/kvsync_lock.h"
#include "base/owner.h"
#include "image/ciso_decompressor.h"
#include "image/ciso_format.h"
#include "image/ciso_geometry.h"
#include "image/ciso_hasher.h"
#include "image/ciso_patches.h"
#include "image/ciso_reader.h"
#include "image/host_placement.h"
#include "image/reader_registry.h"

// The header the container probe looks at first; it reads more of the file when a host needs it.
inline constexpr u32 ciso_probe_header_length = 0x10000;
// Blocks decoded ahead of forward reads at most, one worker each. Each holds a node, the stored
// bytes and a decoder of its own: about three blocks, 12 MiB at the largest block size.
inline constexpr u32 ciso_read_ahead_blocks = 4;

// Accepts a file whose first record (behind its host's bytes) is a valid part record:
// bad_format for an invalid one, unsupported_revision for its versions or image type,
// end_of_data for a plain part file that is not part 0 or too short to hold a record,
// invalid_parameter when no full path can be made.
err_t ciso_reader_probe(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                        u32 header_length);

// One part of the container, by part index.
struct CisoPartSlot {
    char16_t* path;    // null while the part is missing
    kv_handle_t file;  // handle_invalid while closed; reopened by path when needed
    u64 data_start;    // file offsets of the part's data; both 0 while missing
    u64 data_end;
    u64 stream_offset;  // of the first data byte
};

// One cached block: this head, then block size bytes of decoded data.
struct CisoCacheNode {
    CisoCacheNode* next;  // the list runs from the most recently used node
    err_t status;         // of the last fill: a failed block fails again from the cache
    u8 verified_only;     // fetched and hashed, not decoded (a check without destination)
    u64 image_start;      // the block's image range; [0, 0) while unused
    u64 image_end;

    u8* data() { return reinterpret_cast<u8*>(this + 1); }
    const u8* data() const { return reinterpret_cast<const u8*>(this + 1); }
    bool covers(u64 offset) const { return offset >= image_start && offset < image_end; }
};
static_assert(sizeof(CisoCacheNode) % alignof(u64) == 0);

// What fetching a block takes besides the reader's tables: the reader's own codecs on the
// calling thread, a read-ahead slot's or a plan worker's on a worker.
struct CisoBlockTools {
    CisoDecompressor* decoder;
    CisoHasher* hasher;
    u8* scratch;  // the stored bytes of a compressed block
};
// Destroys the codecs and frees the buffer; the tools are empty afterwards.
void ciso_release_tools(CisoBlockTools* tools);

class CisoReader;
class CisoPlan;

// One block decoded ahead on a worker. Only the calling thread touches the slot's fields but
// the node, which the worker fills until it posts `done`.
struct CisoReadAheadSlot {
    CisoReader* reader;
    CisoCacheNode* node;  // handed to the cache when a read takes the block, exchanged for the
                          // node that read would have filled
    CisoBlockTools tools;
    u64 block;
    bool holds;      // `block` is being decoded, or was and is not taken yet
    bool in_flight;  // a worker has it: wait for `done` before touching the node
    kvsync_gate_t done;
};

// One part as open found it.
struct CisoPartFound {
    const char16_t* path;  // the file holding it (a full path); null when no file does
    u64 stream_start;      // its share of the data stream, [start, end); a missing part's
    u64 stream_end;        // reaches the next part found, the share of all missing beside it
};

// The stream bytes a fill of one block reads, [start, end).
struct CisoStoredRange {
    u64 start;
    u64 end;
};

class CisoReader final : public IsoReader {
public:
    void destroy() override;
    err_t open(IsoPasswordIterator* passwords) override;
    u32 sector_size() override;
    u64 size() override { return geometry_.image_size; }
    u32 disc_session_count() override { return 0; }
    u64 disc_session_start(u32) override { return 0; }
    err_t read(u64 offset, void* destination, u32 length) override;
    void close_files() override;
    err_t plan_add(u64 offset, u64 length) override;
    err_t plan_start(bool checking) override;
    void plan_end() override;

    // After a successful open; ciso_facts, ciso_part_path and ciso_unreadable for callers.
    CisoFacts facts() const;
    const char16_t* part_path(u32 index) const {
        return index < part_count_ ? parts_[index].path : nullptr;
    }
    CisoUnreadable unreadable() const;

private:
    friend class CisoPlan;
    friend err_t ciso_reader_probe(IsoReader**, const char16_t*, kv_handle_t, const u8*, u32);
    CisoReader() = default;
    ~CisoReader();
    err_t probe(const char16_t* path, kv_handle_t file, const u8* header, u32 header_length);

    // Part discovery (ciso_parts.cpp).
    err_t discover_parts();
    err_t register_part(const char16_t* path, kv_handle_t* file, u64 region_start, u64 region_end,
                        std::optional<u32> expected, std::optional<u32>* accepted);
    err_t register_in_probed_host(kv_handle_t* file, const CisoHostRegion& host);
    err_t search_siblings();
    err_t register_sibling(const char16_t* path);
    err_t grow_parts(u32 index);
    err_t check_continuity();
    CisoPartFound part_found(u32 index) const;
    err_t walk_extensions();
    err_t part_file(CisoPartSlot& slot, kv_handle_t* file);
    bool parts_missing() const { return missing_count_ != 0 || !media_found_; }

    // Media record and index tables (ciso_tables.cpp).
    err_t prepare_codecs();
    err_t read_tables();
    err_t check_index_hash();
    err_t build_block_starts();
    err_t list_patches();
    err_t allocate_cache();

    err_t make_codecs(CisoDecompressor** decoder, CisoHasher** hasher) const;
    bool make_tools(CisoBlockTools* tools) const;
    CisoStoredRange stored_range(u64 block) const;
    u64 first_block_ending_after(u64 stream_offset) const;

    // Reads (ciso_reader.cpp).
    err_t read_stream(u64 offset, u8* destination, u32 length);
    err_t read_stored(u64 offset, u8* destination, u32 length);
    err_t read_blocks(u64 offset, u8* destination, u32 length);
    const CisoCacheNode* cached_block(u64 offset, bool delivering);
    void keep_failure(u64 offset, err_t status);
    CisoCacheNode* take_node(u64 offset);
    CisoCacheNode* refill(CisoCacheNode* node, u64 block, bool delivering);
    void fill(CisoCacheNode* node, u64 block, bool delivering, const CisoBlockTools& tools);
    err_t fetch_block(CisoCacheNode* node, u64 block, bool delivering, const CisoBlockTools& tools);
    void lay_patches(u64 offset, u8* destination, u32 length) const;

    // Read-ahead (ciso_read_ahead.cpp).
    void read_ahead(u64 block);
    void allocate_read_ahead();
    bool make_slot(CisoReadAheadSlot& slot);
    bool cached(u64 block) const;
    CisoReadAheadSlot* free_slot(u64 block);
    CisoCacheNode* take_read_ahead(CisoCacheNode* node, u64 block);
    void settle_read_ahead();
    void free_read_ahead();
    static void read_ahead_work(void* slot);

    heap_t<char16_t> path_;
    CisoId media_id_{};
    CisoId set_id_{};

    unique_array_t<CisoPartSlot> parts_;  // each slot's path is freed with the reader
    u32 part_count_ = 0;
    u32 missing_count_ = 0;

    u8 media_record_[CisoMediaRecord::size] = {};
    bool media_found_ = false;
    u32 media_part_ = 0;        // the slot that holds the media record
    u64 media_region_end_ = 0;  // of that part
    u64 media_end_ = 0;         // file offset where the media record ends
    u64 stream_length_ = 0;     // the media record's stream offset

    CisoGeometry geometry_{};
    destroyed_t<CisoDecompressor> decoder_;
    destroyed_t<CisoHasher> hasher_;
    unique_array_t<u64> block_starts_;  // block count + 1 stream offsets, with a decoder
    unique_array_t<u8> hash_table_;
    unique_array_t<u8> block_size_table_;
    unique_array_t<u8> patch_area_;
    unique_array_t<CisoPatch> patches_;
    u32 patch_count_ = 0;
    u32 extension_count_ = 0;
    unique_array_t<u8> scratch_;
    u32 scratch_size_ = 0;
    CisoCacheNode* cache_ = nullptr;

    // Workers read the part files too: opening, positioning and reading happen under this lock.
    kvsync_lock_t file_lock_{};
    unique_array_t<CisoReadAheadSlot> slots_;
    u32 slot_count_ = 0;
    bool read_ahead_allocated_ = false;  // tried once: memory shortage leaves fewer slots
    static constexpr u64 no_fill = ~u64(0);
    u64 last_fill_ = no_fill;  // the block of the last fill that delivered

    // Planned reads (ciso_plan.cpp): the block uses of the plan being made, then the plan.
    unique_array_t<u32> plan_uses_;
    u32 plan_use_count_ = 0;
    u32 plan_use_capacity_ = 0;
    bool plan_short_ = false;  // memory ran out while it was made: it is dropped
    CisoPlan* plan_ = nullptr;
};
