// The container format checks on a fuzzed part file, the way a reader takes a part apart: host
// placement (executable or cabinet host, or a plain part file), the part record of each region,
// the media record at the region end or behind the locator, the extension records, the geometry,
// the index tables with the block start table, and the patch area; and the stream continuity
// over a fuzzed list of parts.
//
// Input: flags, u8 failing read, u8 part count, the parts ({u8 present, u64 stream offset,
// u64 data start, u64 data end} each), then the part file. Flags bits 0 to 2 seal records in
// the file before they are read (the CRC computed and stored), so that mutations reach what lies
// behind the CRC check: bit 0 the part records, bit 1 the media record at the region end, bit 2
// the locator and the media record it points at. A failing read n > 0 makes the n-th read of the
// file fail with 31.
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "image/ciso_geometry.h"
#include "image/ciso_patches.h"
#include "image/ciso_records.h"
#include "image/crc32.h"
#include "image/host_placement.h"

namespace {

constexpr u32 max_parts = 8;

class MemoryPart final : public CisoPartSource {
public:
    MemoryPart(std::vector<u8> bytes, u32 failing_read)
        : bytes_(std::move(bytes)), failing_read_(failing_read) {}

    err_t size(u64* out) override {
        *out = bytes_.size();
        return err::success;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (++reads_ == failing_read_) return err::general_failure;
        if (offset > bytes_.size() || bytes_.size() - offset < length) return err::end_of_data;
        if (length != 0) std::memcpy(destination, bytes_.data() + offset, length);
        return err::success;
    }

    // Stores the CRC of the record of `size` bytes at offset, when the file holds it.
    void seal(u64 offset, u32 size) {
        if (offset > bytes_.size() || bytes_.size() - offset < size) return;
        u8* record = bytes_.data() + offset;
        const u32 crc =
            crc32(0, record + CisoRecordHead::crc_from, size - CisoRecordHead::crc_from);
        for (u32 i = 0; i < 4; ++i) record[CisoRecordHead::crc_at + i] = u8(crc >> (8 * i));
    }

    const u8* at(u64 offset, u64 size) const {
        return offset <= bytes_.size() && bytes_.size() - offset >= size ? bytes_.data() + offset
                                                                         : nullptr;
    }

private:
    std::vector<u8> bytes_;
    u32 failing_read_;
    u32 reads_ = 0;
};

struct Seals {
    bool part;
    bool media;
    bool locator;
};

// The locator first, then the record it points at, then the record at the region end: sealing
// one candidate may overwrite another, and the last one sealed stays valid.
void seal_media_candidates(MemoryPart& file, const CisoPartRecord& record,
                           const CisoPartExtent& extent, const Seals& seals) {
    if (extent.data_end - extent.data_start < CisoMediaRecord::size) return;
    if (seals.locator) {
        const u64 locator_at = extent.data_end - CisoExtensionRecord::locator_size;
        file.seal(locator_at, CisoExtensionRecord::locator_size);
        const u8* locator = file.at(locator_at, CisoExtensionRecord::locator_size);
        u64 distance;
        if (locator != nullptr && ciso_locator_distance(locator, record.media_id, &distance) &&
            distance <= extent.data_end - extent.data_start - CisoMediaRecord::size)
            file.seal(extent.data_end - distance - CisoMediaRecord::size, CisoMediaRecord::size);
    }
    if (seals.media) file.seal(extent.data_end - CisoMediaRecord::size, CisoMediaRecord::size);
}

// The index tables of an accepted media record, read as a reader reads them once the geometry
// has bounded them by the data stream.
void check_tables(MemoryPart& file, const CisoPartRecord& record, const CisoPartExtent& extent,
                  u64 media_end, const u8* media) {
    if (ciso_check_head(media) != err::success) return;
    CisoGeometry g;
    if (ciso_geometry(ciso_decode_media_record(media), &g) != err::success) return;
    CisoStreamWalk walk;
    if (walk.present(record.stream_offset,
                     {extent.data_start, media_end - CisoMediaRecord::size}) != err::success)
        return;
    const u64 stream_length = walk.length();
    u64 tables_start;
    if (ciso_tables_start(g, stream_length, &tables_start) != err::success ||
        tables_start < record.stream_offset)
        return;
    const u64 tables_size = ciso_tables_size(g);
    std::vector<u8> tables(tables_size);
    if (file.read(extent.data_start + (tables_start - record.stream_offset), tables.data(),
                  u32(tables_size)) != err::success)
        return;
    // Each table in a block of exactly its size, so that a read past it is seen.
    const u8* after_hashes = tables.data() + g.hash_table_size;
    if (g.block_size_table_size != 0) {
        const auto sizes = exact_bytes(after_hashes, g.block_size_table_size);
        u32 bytes;
        if (ciso_block_start_table_size(g.block_count, &bytes) == err::success) {
            auto starts = std::make_unique<u64[]>(bytes / sizeof(u64));
            ciso_block_starts(sizes.get(), g, stream_length, starts.get());
        }
    }
    const auto area = exact_bytes(after_hashes + g.block_size_table_size, g.patch_area_size);
    u32 count;
    if (ciso_list_patches(area.get(), g.patch_area_size, nullptr, 0, &count) != err::success)
        return;
    std::vector<CisoPatch> patches(count);
    u32 again;
    fuzz_check(ciso_list_patches(area.get(), g.patch_area_size, patches.data(), count, &again) ==
                       err::success &&
                   again == count,
               "the patch area lists the same patches twice");
}

void check_region(MemoryPart& file, u64 start, u64 end, const Seals& seals) {
    if (seals.part) file.seal(start, CisoPartRecord::size);
    CisoPartRecord record;
    CisoPartExtent extent;
    if (ciso_read_part(file, start, end, &record, &extent) != err::success) return;
    fuzz_check(extent.data_start <= extent.data_end, "a part's data lies inside its region");
    seal_media_candidates(file, record, extent, seals);
    // The geometry checks take any 192 bytes, accepted or not.
    if (const u8* last = file.at(extent.data_end - CisoMediaRecord::size, CisoMediaRecord::size)) {
        CisoGeometry g;
        ciso_geometry(ciso_decode_media_record(last), &g);
    }
    u8 media[CisoMediaRecord::size];
    u64 media_end;
    if (!ciso_find_media_record(file, extent.data_start, extent.data_end, record.media_id, media,
                                &media_end))
        return;
    fuzz_check(
        media_end >= extent.data_start + CisoMediaRecord::size && media_end <= extent.data_end,
        "the media record lies inside the part's data");
    ciso_walk_extensions(file, media_end, extent.data_end);
    check_tables(file, record, extent, media_end, media);
}

void walk_parts(FuzzInput& input) {
    const u32 parts = input.number<u8>() % (max_parts + 1);
    CisoStreamWalk walk;
    for (u32 i = 0; i < parts; ++i) {
        const bool present = input.number<u8>() & 1;
        const u64 offset = input.number<u64>();
        const CisoPartExtent extent{input.number<u64>(), input.number<u64>()};
        if (present)
            walk.present(offset, extent);
        else
            walk.missing();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzInput input(data, size);
    const u8 flags = input.number<u8>();
    const Seals seals{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    const u32 failing_read = input.number<u8>();
    walk_parts(input);
    MemoryPart file(input.rest(), failing_read);

    CisoHostRegion region;
    const err_t placed = ciso_locate_host(file, &region);
    if (placed != err::success && placed != err::bad_format) return 0;
    check_region(file, region.start, region.end, seals);
    if (region.second_start != 0) check_region(file, region.second_start, 0, seals);
    return 0;
}
