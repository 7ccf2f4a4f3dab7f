// The media record's geometry, the codecs and the index tables of the compact image container
// reader.
//
// On disk: in front of the media record the data stream ends with the hash table (one digest of
// each block's stored bytes), the block size table (one u32 stored size per block, when blocks
// are compressed) and the patch area, each padded to 32 bytes. The index hash in the media
// record is the digest of the three tables as stored followed by bytes 8 to 127 of the record.
//
// Strategy: the format layer checks the geometry and places the tables inside the data stream
// the parts actually hold before anything is allocated, so a hostile record cannot ask for more
// memory than its files are long. The tables are hashed as they are read; the block start
// table turns the stored sizes into stream offsets once, and the patch list points into the
// patch area.
#include <algorithm>
#include <cstring>
#include <new>

#include "image/ciso_reader_internal.h"
#include "image/ciso_records.h"

err_t CisoReader::prepare_codecs() {
    const CisoMediaRecord record = ciso_decode_media_record(media_record_);
    if (err_t e = ciso_geometry(record, &geometry_)) return e;
    return make_codecs(decoder_.out(), hasher_.out());
}

// The block hasher and decompressor the media record asks for; none where it asks for none.
err_t CisoReader::make_codecs(CisoDecompressor** decoder, CisoHasher** hasher) const {
    *decoder = nullptr;
    *hasher = nullptr;
    const CisoMediaRecord record = ciso_decode_media_record(media_record_);
    if (record.hash_kind == ciso_hash_crc32) {
        if (err_t e = ciso_crc32_hasher_create(hasher)) return e;
    } else if (record.hash_kind == ciso_hash_sha256) {
        if (err_t e = ciso_sha256_hasher_create(hasher)) return e;
    }
    if (record.compression_method == ciso_method_deflate)
        return ciso_zip_decompressor_create(decoder);
    if (record.compression_method == ciso_method_lzma)
        return ciso_lzma_decompressor_create(record.lzma_properties, geometry_.block_size, decoder);
    return err::success;
}

err_t CisoReader::read_tables() {
    u64 at;
    if (err_t e = ciso_tables_start(geometry_, stream_length_, &at)) return e;
    struct Table {
        unique_array_t<u8>* bytes;
        u32 size;
    };
    const Table tables[] = {{&hash_table_, geometry_.hash_table_size},
                            {&block_size_table_, geometry_.block_size_table_size},
                            {&patch_area_, geometry_.patch_area_size}};
    for (const Table& t : tables) {
        if (t.size == 0) continue;
        t.bytes->reset(new (std::nothrow) u8[t.size]);
        if (*t.bytes == nullptr) return err::out_of_memory;
    }
    if (hasher_ != nullptr) hasher_->reset();
    for (const Table& t : tables) {
        if (t.size == 0) continue;
        if (err_t e = read_stream(at, t.bytes->get(), t.size)) return e;
        if (hasher_ != nullptr) hasher_->update(t.bytes->get(), t.size);
        at += t.size;
    }
    return check_index_hash();
}

err_t CisoReader::check_index_hash() {
    if (hasher_ == nullptr) return err::success;
    hasher_->update(media_record_ + CisoMediaRecord::index_hash_covered_at,
                    CisoMediaRecord::index_hash_covered_size);
    u8 digest[CisoMediaRecord::index_hash_size];
    hasher_->finish(digest);
    return std::memcmp(digest, media_record_ + CisoMediaRecord::index_hash_at,
                       geometry_.digest_size) == 0
               ? err::success
               : err::bad_format;
}

err_t CisoReader::build_block_starts() {
    if (decoder_ == nullptr) return err::success;
    u32 bytes;
    if (err_t e = ciso_block_start_table_size(geometry_.block_count, &bytes)) return e;
    block_starts_.reset(new (std::nothrow) u64[geometry_.block_count + 1]);
    if (block_starts_ == nullptr) return err::out_of_memory;
    return ciso_block_starts(block_size_table_.get(), geometry_, stream_length_,
                             block_starts_.get());
}

// Compressed blocks lie where the block start table says; stored ones at their place in the
// image, read whole when hashed (the hash covers the whole block) and up to the image end when not
// (the stream is then the image itself).
CisoStoredRange CisoReader::stored_range(u64 block) const {
    if (block_starts_ != nullptr) return {block_starts_[block], block_starts_[block + 1]};
    const u64 start = block * geometry_.block_size;
    const u64 end = start + geometry_.block_size;
    return {start, hasher_ == nullptr && end > geometry_.image_size ? geometry_.image_size : end};
}

// The lowest block whose stored bytes end behind `stream_offset`; the block count when none does.
u64 CisoReader::first_block_ending_after(u64 stream_offset) const {
    const u64 count = geometry_.block_count;
    if (block_starts_ == nullptr) return std::min(stream_offset / geometry_.block_size, count);
    const u64* ends = block_starts_.get() + 1;
    return u64(std::upper_bound(ends, ends + count, stream_offset) - ends);
}

err_t CisoReader::list_patches() {
    u32 count;
    const u8* area = patch_area_.get();
    if (err_t e = ciso_list_patches(area, geometry_.patch_area_size, nullptr, 0, &count)) return e;
    if (count == 0) return err::success;
    patches_.reset(new (std::nothrow) CisoPatch[count]);
    if (patches_ == nullptr) return err::out_of_memory;
    return ciso_list_patches(area, geometry_.patch_area_size, patches_.get(), count, &patch_count_);
}

// The scratch buffer takes compressed blocks; the cache nodes hold decoded ones.
err_t CisoReader::allocate_cache() {
    const u32 block_size = geometry_.block_size;
    if (decoder_ != nullptr) {
        scratch_.reset(new (std::nothrow) u8[block_size]);
        if (scratch_ == nullptr) return err::out_of_memory;
        scratch_size_ = block_size;
    }
    const u32 count = ciso_cache_nodes();
    for (u32 i = 0; i < count; ++i) {
        void* block = ::operator new(sizeof(CisoCacheNode) + block_size, std::nothrow);
        if (block == nullptr) return i < ciso_cache_node_count ? err::out_of_memory : err::success;
        auto* node = new (block) CisoCacheNode{};
        node->next = cache_;
        cache_ = node;
    }
    return err::success;
}
