// The compact image container reader (`CisoReader`): probe, open, reads and the block cache.
//
// On disk (the format layer has the details): each part file holds, behind any host bytes, a
// 96-byte part record and a share of the data stream; the data stream is the blocks in index
// order, then the hash table, the block size table and the patch area; the 192-byte media record
// follows it in the last part, possibly trailed by extension records. Blocks are stored raw
// (method 0, block size bytes each) or compressed one by one (deflate or LZMA, sizes in the
// block size table, 0 meaning all zeros), each with an optional CRC-32 or SHA-256 digest of its
// stored bytes. The index hash in the media record covers the three tables and the record itself.
//
// Strategy: the probe only checks the first part record and keeps the identifiers. Open finds
// every part (ciso_parts.cpp), then checks and reads the tables (ciso_tables.cpp) and sets up the
// codecs and six block-sized cache nodes. A read walks the blocks the range covers, most recently
// used node first; a miss refills the least recently used node, reading the stored bytes straight
// into it when they need no decoding and through the scratch buffer when they do. A fill's
// error stays with its node, so a damaged block fails again without another read. A check without
// destination hashes a compressed block but leaves it undecoded (verified only) until a real read
// asks for it. Containers without codec and hasher are the data stream itself and bypass the
// cache. The patches are laid over every delivered range last. When a read fills the block after
// the one filled before it, the next blocks are fetched and decoded on workers
// (ciso_read_ahead.cpp), and a later miss takes such a block instead of fetching it.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

#include "base/disc_sector.h"
#include "base/file_ops.h"
#include "image/ciso_plan.h"
#include "image/ciso_reader_internal.h"
#include "image/ciso_records.h"
#include "image/image_file.h"
#include "image/media_verify.h"

namespace {

// A read without destination of a container that is the bare data stream fetches into a buffer
// of this size: one verification chunk, so every chunk is fetched whole.
constexpr u32 check_buffer_size = media_verify_chunk;

// The probed file as the host placement sees it: from the header bytes where they reach, from
// the file beyond.
class HeaderedSource final : public CisoPartSource {
public:
    HeaderedSource(kv_handle_t file, const u8* header, u32 header_length)
        : file_(file), header_(header), header_length_(header_length) {}

    err_t size(u64* out) override { return image_file_size(file_, out); }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset <= header_length_ && header_length_ - offset >= length) {
            std::memcpy(destination, header_ + offset, length);
            return err::success;
        }
        return image_file_read_at(file_, offset, destination, length);
    }

private:
    kv_handle_t file_;
    const u8* header_;
    u32 header_length_;
};

// Set by the program before it opens images; read when a reader opens.
std::atomic<u32> cache_nodes{ciso_cache_node_count};

std::atomic<u64> blocks_fetched{0};
std::atomic<u64> blocks_decoded{0};

}  // namespace

void ciso_set_cache_nodes(u32 count) {
    cache_nodes.store(std::max(count, ciso_cache_node_count), std::memory_order_relaxed);
}

u32 ciso_cache_nodes() { return cache_nodes.load(std::memory_order_relaxed); }

CisoBlockCounts ciso_block_counts() {
    return {blocks_fetched.load(std::memory_order_relaxed),
            blocks_decoded.load(std::memory_order_relaxed)};
}

err_t ciso_reader_probe(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                        u32 header_length) {
    *out = nullptr;
    destroyed_t<CisoReader> reader(new (std::nothrow) CisoReader);
    if (reader == nullptr) return err::out_of_memory;
    if (err_t e = reader->probe(path, file, header, header_length)) return e;
    *out = reader.release();
    return err::success;
}

err_t CisoReader::probe(const char16_t* path, kv_handle_t file, const u8* header,
                        u32 header_length) {
    HeaderedSource source(file, header, header_length);
    CisoHostRegion host;
    const u64 start = ciso_locate_host(source, &host) == err::success ? host.start : 0;
    u8 bytes[CisoPartRecord::size];
    if (start + sizeof bytes <= header_length) {
        std::memcpy(bytes, header + start, sizeof bytes);
    } else if (start == 0) {
        return err::end_of_data;
    } else if (err_t e = image_file_read_at(file, start, bytes, sizeof bytes)) {
        return e;
    }
    CisoPartRecord record;
    if (err_t e = ciso_decode_part_record(bytes, &record)) return e;
    if (err_t e = ciso_check_head(bytes)) return e;
    // A plain part file is probed only as the first part; later parts are found beside it.
    if (start == 0 && record.part_index != 0) return err::end_of_data;
    media_id_ = record.media_id;
    set_id_ = record.set_id;
    return image_full_path(path, path_.out());
}

CisoReader::~CisoReader() {
    close_files();
    free_read_ahead();
    for (u32 i = 0; i < part_count_; ++i) std::free(parts_[i].path);
    while (cache_ != nullptr) {
        CisoCacheNode* next = cache_->next;
        ::operator delete(cache_);
        cache_ = next;
    }
}

void CisoReader::destroy() { delete this; }

err_t CisoReader::open(IsoPasswordIterator*) {
    // Encrypted containers are refused by the media record check, before a password could help.
    if (err_t e = discover_parts()) return e;
    if (err_t e = prepare_codecs()) return e;
    if (err_t e = read_tables()) return e;
    if (err_t e = build_block_starts()) return e;
    if (err_t e = list_patches()) return e;
    return allocate_cache();
}

u32 CisoReader::sector_size() { return disc_sector_size; }

// The registry makes every container reader, and a reader's kind is its exact type.
const CisoReader* ciso_container(const IsoReader* reader) {
    return reader != nullptr && typeid(*reader) == typeid(CisoReader)
               ? static_cast<const CisoReader*>(reader)
               : nullptr;
}

CisoFacts ciso_facts(const CisoReader& container) { return container.facts(); }
const char16_t* ciso_part_path(const CisoReader& container, u32 index) {
    return container.part_path(index);
}
CisoUnreadable ciso_unreadable(const CisoReader& container) { return container.unreadable(); }

CisoFacts CisoReader::facts() const {
    const CisoMediaRecord record = ciso_decode_media_record(media_record_);
    return {media_id_,   set_id_,        geometry_,    record.compression_method, record.hash_kind,
            part_count_, stream_length_, patch_count_, extension_count_};
}

// In-flight read-ahead and a running plan end first: no worker holds or reopens a file behind
// the close.
void CisoReader::close_files() {
    plan_end();
    settle_read_ahead();
    for (u32 i = 0; i < part_count_; ++i) {
        handle_close(parts_[i].file);
        parts_[i].file = handle_invalid;
    }
}

err_t CisoReader::read(u64 offset, void* destination, u32 length) {
    u8* d = static_cast<u8*>(destination);
    const err_t e = decoder_ == nullptr && hasher_ == nullptr ? read_stored(offset, d, length)
                                                              : read_blocks(offset, d, length);
    if (e == err::success && d != nullptr) lay_patches(offset, d, length);
    return e;
}

// Stored blocks without hashes: image offsets are stream offsets.
err_t CisoReader::read_stored(u64 offset, u8* destination, u32 length) {
    u8* target = destination;
    u32 wanted = length;
    if (destination == nullptr) {
        if (scratch_size_ < check_buffer_size) {
            u8* larger = new (std::nothrow) u8[check_buffer_size];
            if (larger != nullptr) {
                scratch_.reset(larger);
                scratch_size_ = check_buffer_size;
            }
        }
        if (scratch_ == nullptr) return err::out_of_memory;
        target = scratch_.get();
        wanted = std::min(length, scratch_size_);
    }
    u32 got = 0;
    if (offset < geometry_.image_size) {
        got = u32(std::min<u64>(wanted, geometry_.image_size - offset));
        if (err_t e = read_stream(offset, target, got)) return e;
    }
    if (destination != nullptr) std::memset(destination + got, 0, length - got);
    return err::success;
}

// A block the plan foresaw comes from the plan, any other from the cache.
err_t CisoReader::read_blocks(u64 offset, u8* destination, u32 length) {
    const u64 image_size = geometry_.image_size;
    const bool delivering = destination != nullptr;
    while (length > 0) {
        if (offset >= image_size) {
            if (delivering) std::memset(destination, 0, length);
            break;
        }
        const CisoCacheNode* node =
            plan_ != nullptr ? plan_->take(u32(offset / geometry_.block_size), delivering)
                             : nullptr;
        if (node != nullptr && node->status != err::success) {
            keep_failure(offset, node->status);
            return node->status;
        }
        if (node == nullptr) node = cached_block(offset, delivering);
        if (node->status != err::success) return node->status;
        const u32 n = u32(std::min({node->image_end - offset, u64(length), image_size - offset}));
        if (destination != nullptr) {
            std::memcpy(destination, node->data() + (offset - node->image_start), n);
            destination += n;
        }
        offset += n;
        length -= n;
    }
    return err::success;
}

// The cache node that holds the block at `offset`, filled when it does not, now the most
// recently used.
const CisoCacheNode* CisoReader::cached_block(u64 offset, bool delivering) {
    CisoCacheNode* node = take_node(offset);
    if (!node->covers(offset) || (delivering && node->verified_only))
        node = refill(node, offset / geometry_.block_size, delivering);
    node->next = cache_;
    cache_ = node;
    return node;
}

// A planned block's failure stays in the cache, so that the block fails again without another
// read, as after a fill of its own.
void CisoReader::keep_failure(u64 offset, err_t status) {
    CisoCacheNode* node = take_node(offset);
    node->image_start = offset - offset % geometry_.block_size;
    node->image_end = node->image_start + geometry_.block_size;
    node->verified_only = 0;
    node->status = status;
    node->next = cache_;
    cache_ = node;
}

// Unlinks the node that covers `offset`, or the least recently used one.
CisoCacheNode* CisoReader::take_node(u64 offset) {
    CisoCacheNode** at = &cache_;
    while (!(*at)->covers(offset) && (*at)->next != nullptr) at = &(*at)->next;
    CisoCacheNode* node = *at;
    *at = node->next;
    return node;
}

// The node that holds `block` afterwards: `node` filled here, or the read-ahead's node for it.
// A delivering fill of the block behind the last one (or one the read-ahead foresaw) moves the
// read-ahead on.
CisoCacheNode* CisoReader::refill(CisoCacheNode* node, u64 block, bool delivering) {
    CisoCacheNode* ahead = take_read_ahead(node, block);
    if (ahead == nullptr)
        fill(node, block, delivering, {decoder_.get(), hasher_.get(), scratch_.get()});
    if (delivering) {
        if (ahead != nullptr || (last_fill_ != no_fill && block == last_fill_ + 1))
            read_ahead(block);
        last_fill_ = block;
    }
    return ahead != nullptr ? ahead : node;
}

void CisoReader::fill(CisoCacheNode* node, u64 block, bool delivering,
                      const CisoBlockTools& tools) {
    node->image_start = block * geometry_.block_size;
    node->image_end = node->image_start + geometry_.block_size;
    node->verified_only = 0;
    node->status = fetch_block(node, block, delivering, tools);
}

err_t CisoReader::fetch_block(CisoCacheNode* node, u64 block, bool delivering,
                              const CisoBlockTools& tools) {
    const u32 block_size = geometry_.block_size;
    // The block lies within the image, so `block` is below the count and both entries exist.
    const CisoStoredRange range = stored_range(block);
    const u64 start = range.start;
    const u32 stored = u32(range.end - range.start);
    if (stored == 0) {
        std::memset(node->data(), 0, block_size);
        return err::success;
    }
    u8* target = tools.decoder == nullptr || stored == block_size ? node->data() : tools.scratch;
    blocks_fetched.fetch_add(1, std::memory_order_relaxed);
    if (err_t e = read_stream(start, target, stored)) return e;
    if (tools.hasher != nullptr) {
        u8 digest[CisoMediaRecord::index_hash_size];
        tools.hasher->reset();
        tools.hasher->update(target, stored);
        tools.hasher->finish(digest);
        const u32 digest_size = geometry_.digest_size;
        if (std::memcmp(digest, hash_table_.get() + block * digest_size, digest_size) != 0)
            return err::bad_format;
    }
    if (target != tools.scratch) return err::success;
    if (!delivering && tools.hasher != nullptr) {
        node->verified_only = 1;
        return err::success;
    }
    blocks_decoded.fetch_add(1, std::memory_order_relaxed);
    return tools.decoder->decompress(target, stored, node->data(), block_size, nullptr);
}

// Later patches are laid over earlier ones; bytes beyond the image are patched like any other.
void CisoReader::lay_patches(u64 offset, u8* destination, u32 length) const {
    const u64 end = length > ~u64(0) - offset ? ~u64(0) : offset + length;
    for (u32 i = 0; i < patch_count_; ++i) {
        const CisoPatch& patch = patches_[i];
        const u64 from = std::max(patch.image_start, offset);
        const u64 to = std::min(patch.image_end, end);
        if (from < to)
            std::memcpy(destination + (from - offset), patch.data + (from - patch.image_start),
                        to - from);
    }
}

// Stream offsets through the parts in index order; a missing part's range cannot be read.
// Workers call it too, so each file's opening and positioned read is one step under the lock.
err_t CisoReader::read_stream(u64 offset, u8* destination, u32 length) {
    for (u32 i = 0; i < part_count_ && length > 0; ++i) {
        CisoPartSlot& slot = parts_[i];
        if (offset < slot.stream_offset) return err::end_of_data;
        const u64 into = offset - slot.stream_offset;
        const u64 data = slot.data_end - slot.data_start;
        if (into >= data) continue;
        const u32 n = u32(std::min<u64>(length, data - into));
        {
            kvsync_lock_guard_t held(&file_lock_);
            kv_handle_t file;
            err_t e = part_file(slot, &file);
            if (e == err::success)
                e = image_file_read_at(file, slot.data_start + into, destination, n);
            if (e != err::success) return e;
        }
        offset += n;
        destination += n;
        length -= n;
    }
    return length == 0 ? err::success : err::end_of_data;
}
