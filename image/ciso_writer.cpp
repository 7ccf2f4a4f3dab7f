// The container writer.
//
// The data stream is written in one pass: each block's stored form as the encoders hand it on in
// block order, then the hash table, the block size table and the patch area (kept in memory while
// the blocks go by), and behind the stream the media record and the extension records. Parts end
// wherever they are full, inside a block too; only the tail (the tables and the records behind
// them) is never split. It starts a new part when the current one lacks room for it, and it has a
// part of its own in the host's region as soon as there are other parts, because which file each
// part goes to is settled before the blocks' stored sizes are known. Outputs are written at
// absolute offsets: part 0 can go behind the host's certificate table, whose place follows from
// the tail part's size, known in advance; the host's own bytes come last.
//
// The geometry and table sizes are those the format's own checks derive from the media record,
// so a record the writer would make but a reader would refuse is refused here first.
#include "image/ciso_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "base/owner.h"
#include "image/ciso_host_writer.h"
#include "image/ciso_writer_blocks.h"
#include "image/ciso_writer_records.h"

namespace {

constexpr u64 unlimited = ~u64(0);
constexpr u32 block_size_entry = 4;
constexpr u32 max_write = 0x40000000;
constexpr u64 max_tables = 0xFFFFFFFFu;  // all three are kept in memory

struct Plan {
    CisoMediaRecord media;  // the index hash still zero
    CisoGeometry geometry;
    u32 extensions_size;
    u64 tail_size;       // the tables, the media record and the extension records
    bool tail_own_part;  // the tail is always a part of its own in the host's region
    u64 room;            // data bytes a part may hold
    u64 second_start;    // where part 0 goes in the first file; 0: not there
    u32 threads;
};

CisoMediaRecord media_record_of(const CisoWriteOptions& o, u64 image_size, u32 patch_area) {
    CisoMediaRecord m{};
    m.media_id = o.media_id;
    m.hash_kind = o.hash_kind;
    m.block_size = o.block_size;
    m.block_count = image_size == 0 ? 0 : (image_size - 1) / o.block_size + 1;
    m.last_block_size = u32(image_size - (m.block_count - 1) * o.block_size);
    m.patch_area_size = patch_area;
    m.compression_method = o.method;
    m.lzma_properties = o.method == ciso_method_lzma ? ciso_lzma_properties : 0;
    return m;
}

CisoBlockEncoding encoding_of(const CisoWriteOptions& o) {
    return {o.method, o.level, o.block_size, o.hash_kind};
}

u32 thread_count(const CisoWriteOptions& o, u64 block_count) {
    u32 threads = o.threads != 0 ? o.threads : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    return block_count < threads ? u32(block_count) : threads;
}

// A part holds its record and some data; the last one also the tables and records behind them.
u64 min_part_size(u64 tail_size) {
    return CisoPartRecord::size + std::max<u64>(ciso_grain, ciso_round_up(tail_size));
}

err_t make_plan(const CisoWriteOptions& o, u64 image_size, const CisoHostWriter& host, Plan* plan) {
    if (!ciso_block_encoding_valid(encoding_of(o)) || image_size == 0)
        return err::invalid_parameter;
    u32 patch_area;
    if (err_t e = ciso_patch_area_size(o.patches, o.patch_count, image_size, &patch_area)) return e;
    if (err_t e = ciso_extensions_size(o.extensions, o.extension_count, o.locator,
                                       &plan->extensions_size))
        return e;
    plan->media = media_record_of(o, image_size, patch_area);
    // Everything the format refuses is a container no reader opens.
    if (ciso_geometry(plan->media, &plan->geometry) != err::success) return err::invalid_parameter;
    plan->tail_size =
        ciso_tables_size(plan->geometry) + CisoMediaRecord::size + plan->extensions_size;
    plan->tail_own_part = o.host != CisoHostKind::none && (o.part_size != 0 || o.second_region);
    plan->room = unlimited;
    if (o.part_size != 0) {
        if (o.part_size % ciso_grain != 0 || o.part_size < min_part_size(plan->tail_size))
            return err::invalid_parameter;
        plan->room = o.part_size - CisoPartRecord::size;
    }
    if (host.region_bounded() && plan->tail_own_part && o.hash_kind != ciso_hash_sha256)
        return err::invalid_parameter;
    plan->second_start = 0;
    if (o.second_region) {
        const u64 front_end = host.region_start() + CisoPartRecord::size + plan->tail_size;
        if (err_t e = host.second_start(front_end, &plan->second_start)) return e;
    }
    plan->threads = thread_count(o, plan->media.block_count);
    return err::success;
}

// The first file's output, recording how far it has been written.
class FirstFile final : public CisoOutput {
public:
    err_t write(u64 offset, const void* bytes, u32 length) override {
        if (err_t e = out->write(offset, bytes, length)) return e;
        if (offset + length > end) end = offset + length;
        return err::success;
    }

    CisoOutput* out = nullptr;
    u64 end = 0;
};

// The parts in index order, each placed in its file as the layout says.
class PartWriter {
public:
    PartWriter(const CisoWriteOptions& o, const Plan& p, u64 region_start, CisoOutputs& files)
        : options(o), plan(p), front(region_start), outputs(files) {}

    // Bytes of the parts' data (and, at the end, of the records behind it); a full part is
    // followed by the next.
    err_t write(const void* bytes, u64 length) {
        const u8* from = static_cast<const u8*>(bytes);
        while (length > 0) {
            if (!current.out || current.room == 0) {
                if (err_t e = start_part(false)) return e;
            }
            u64 n = length < current.room ? length : current.room;
            if (n > max_write) n = max_write;
            if (err_t e = current.out->write(current.at, from, u32(n))) return e;
            current.at += n;
            current.room -= n;
            stream += n;
            from += n;
            length -= n;
        }
        return err::success;
    }

    // The tail goes into one part, the last.
    err_t begin_tail() {
        if (plan.tail_own_part) return start_part(true);
        if (!current.out || current.room < plan.tail_size) return start_part(false);
        return err::success;
    }

    u64 position() const { return stream; }
    u64 end_of_part() const { return current.at; }
    u32 part_count() const { return parts; }
    FirstFile& first_file() { return first; }

    // Closes every output still open; the first failure.
    err_t close_all() {
        err_t error = close_sibling();
        if (first.out) {
            const err_t e = outputs.close(first.out);
            if (error == err::success) error = e;
            first.out = nullptr;
        }
        return error;
    }

private:
    struct Place {
        u32 file;
        u64 at;  // the part record's file offset
        u64 room;
    };

    Place place(bool tail) const {
        if (tail) return {ciso_first_file, front, unlimited};
        if (options.host == CisoHostKind::none)
            return {parts == 0 ? ciso_first_file : parts, 0, plan.room};
        if (!plan.tail_own_part) return {ciso_first_file, front, unlimited};
        if (parts == 0 && plan.second_start != 0)
            return {ciso_first_file, plan.second_start, plan.room};
        return {parts, 0, plan.room};
    }

    err_t start_part(bool tail) {
        if (err_t e = close_sibling()) return e;
        const Place p = place(tail);
        CisoOutput* out = &first;
        if (p.file != ciso_first_file) {
            if (err_t e = outputs.open(p.file, &out)) return e;
        } else if (!first.out) {
            CisoOutput* opened = nullptr;
            if (err_t e = outputs.open(ciso_first_file, &opened)) return e;
            first.out = opened;
        }
        current = {out, p.at + CisoPartRecord::size, p.room};
        u8 record[CisoPartRecord::size];
        ciso_encode_part_record({options.media_id, options.set_id, stream, parts}, record);
        ++parts;
        return out->write(p.at, record, sizeof record);
    }

    err_t close_sibling() {
        if (!current.out || current.out == &first) return err::success;
        CisoOutput* out = current.out;
        current.out = nullptr;
        return outputs.close(out);
    }

    struct Current {
        CisoOutput* out;  // &first, or a sibling's output
        u64 at;           // file offset of the next byte
        u64 room;
    };

    const CisoWriteOptions& options;
    const Plan& plan;
    u64 front;  // the part record's offset in the host's region
    CisoOutputs& outputs;
    FirstFile first;
    Current current{};
    u32 parts = 0;
    u64 stream = 0;
};

// The index tables, filled while the blocks go by.
class Tables final : public CisoBlockSink {
public:
    Tables(const Plan& p, PartWriter& writer) : plan(p), parts(writer) {}

    err_t init(const CisoWriteOptions& o) {
        const u64 tables = ciso_tables_size(plan.geometry);
        if (tables > max_tables) return err::out_of_memory;
        size = u32(tables);
        bytes.reset(new (std::nothrow) u8[size]());
        if (!bytes) return err::out_of_memory;
        ciso_encode_patch_area(o.patches, o.patch_count,
                               bytes.get() + size - plan.geometry.patch_area_size);
        return err::success;
    }

    err_t block(u64 index, const CisoStoredBlock& stored) override {
        const CisoGeometry& g = plan.geometry;
        std::memcpy(bytes.get() + index * g.digest_size, stored.digest, g.digest_size);
        if (g.block_size_table_size != 0)
            store_le32(bytes.get() + g.hash_table_size + index * block_size_entry, stored.size);
        return parts.write(stored.bytes, stored_length(index, stored));
    }

    const u8* data() const { return bytes.get(); }
    u32 length() const { return size; }

private:
    // Stored blocks without hashes are the image itself, read only up to its end: the last one
    // ends there, on the grain. A hash covers the whole block, so with one it stays whole.
    u32 stored_length(u64 index, const CisoStoredBlock& stored) const {
        const CisoGeometry& g = plan.geometry;
        const bool image_itself = plan.media.compression_method == ciso_method_stored &&
                                  g.digest_size == 0 && index + 1 == g.block_count;
        return image_itself ? u32(ciso_round_up(g.last_block_size)) : stored.size;
    }

    const Plan& plan;
    PartWriter& parts;
    unique_array_t<u8> bytes;
    u32 size = 0;
};

// The media record with its index hash: the digest of the tables as stored, then of the
// record's bytes 8 to 127.
err_t media_record_bytes(const Plan& plan, const Tables& tables, u8* record) {
    CisoMediaRecord m = plan.media;
    ciso_encode_media_record(m, record);
    destroyed_t<CisoHasher> hasher;
    if (err_t e = ciso_block_hasher_create(m.hash_kind, hasher.out())) return e;
    if (!hasher) return err::success;
    hasher->reset();
    hasher->update(tables.data(), tables.length());
    hasher->update(record + CisoMediaRecord::index_hash_covered_at,
                   CisoMediaRecord::index_hash_covered_size);
    hasher->finish(m.index_hash);
    ciso_encode_media_record(m, record);
    return err::success;
}

err_t write_tail(const CisoWriteOptions& o, const Plan& plan, const Tables& tables,
                 PartWriter& parts) {
    if (err_t e = parts.begin_tail()) return e;
    if (err_t e = parts.write(tables.data(), tables.length())) return e;
    u8 record[CisoMediaRecord::size];
    if (err_t e = media_record_bytes(plan, tables, record)) return e;
    if (err_t e = parts.write(record, sizeof record)) return e;
    if (plan.extensions_size == 0) return err::success;
    unique_array_t<u8> extensions(new (std::nothrow) u8[plan.extensions_size]);
    if (!extensions) return err::out_of_memory;
    ciso_encode_extensions(o.extensions, o.extension_count, o.locator, o.media_id, extensions.get(),
                           plan.extensions_size);
    return parts.write(extensions.get(), plan.extensions_size);
}

err_t write_container(const CisoWriteOptions& o, CisoImageSource& image, u64 image_size,
                      const Plan& plan, const CisoHostWriter& host, PartWriter& parts,
                      u64* stream_length) {
    Tables tables(plan, parts);
    if (err_t e = tables.init(o)) return e;
    if (err_t e = ciso_encode_blocks(encoding_of(o), image, image_size, plan.media.block_count,
                                     plan.threads, tables))
        return e;
    if (err_t e = write_tail(o, plan, tables, parts)) return e;
    *stream_length = parts.position() - CisoMediaRecord::size - plan.extensions_size;
    if (o.host == CisoHostKind::none) return err::success;
    // Part 0 went behind the host's region unless the tail was the only part.
    const u64 second = parts.part_count() > 1 ? plan.second_start : 0;
    return host.write(parts.end_of_part(), second, parts.first_file());
}

}  // namespace

u64 ciso_min_part_size(const CisoWriteOptions& options, u64 image_size) {
    CisoWriteOptions whole = options;
    whole.part_size = 0;
    CisoHostWriter host;
    Plan plan{};
    if (host.init(whole) != err::success ||
        make_plan(whole, image_size, host, &plan) != err::success)
        return 0;
    return min_part_size(plan.tail_size);
}

err_t ciso_write(const CisoWriteOptions& options, CisoImageSource& image, CisoOutputs& outputs,
                 CisoWriteResult* result) {
    if (result) *result = {};
    u64 image_size;
    if (err_t e = image.size(&image_size)) return e;
    CisoHostWriter host;
    if (err_t e = host.init(options)) return e;
    Plan plan{};
    if (err_t e = make_plan(options, image_size, host, &plan)) return e;
    PartWriter parts(options, plan, host.region_start(), outputs);
    u64 stream_length = 0;
    err_t error = write_container(options, image, image_size, plan, host, parts, &stream_length);
    const err_t closed = parts.close_all();
    if (error == err::success) error = closed;
    if (error == err::success && result)
        *result = {image_size, plan.media.block_count, stream_length, parts.part_count(),
                   parts.first_file().end};
    return error;
}
