// Host placement for the writer.
//
// Executable: the host file is the stub up to the end of its sections' raw data, rounded up to
// a multiple of 32 (zeros where the stub is shorter; whatever followed is dropped), the part,
// and then the stub's certificate table when it has one, moved behind the part with data
// directory 4 pointing at its new offset; part 0 may follow that table in the second region.
// The stub's signature no longer matches the file: an executable is signed after its container
// is in place, which appends the certificate table right behind the part. Where the region
// starts and ends and where the second region starts is not computed here but asked of the
// format's own host placement, over a view of the host file as it will be (the part's bytes
// read as zeros, which the placement never reads), so the writer puts the parts exactly where a
// reader looks.
//
// Cabinet host: a head of 192 bytes, "MSCF" with "cabstub1" at 176; the region starts behind
// it. Its end (at 44) and the second region start (at 184) are 0, the region running to the end
// of the file, unless part 0 follows the region right at its end.
#include "image/ciso_host_writer.h"

#include <cstring>

#include "image/ciso_writer_records.h"
#include "image/host_layout.h"
#include "image/host_placement.h"
#include "image/pe_headers.h"

namespace {

constexpr u32 copy_chunk = 4096;

// The host file as a reader's host placement sees it: the stub's first `head_end` bytes, the
// certificate table (when `table` is given) at `table_at` with its directory entry pointing
// there, zeros elsewhere, `file_size` bytes in all.
class HostView final : public CisoPartSource {
public:
    HostView(const u8* stub_bytes, u64 head, const CisoCertificateTable* table, u64 table_at,
             u64 size)
        : stub(stub_bytes), head_end(head), moved_at(table_at), file_size(size) {
        if (!table) return;
        moved = *table;
        store_le32(entry + pe::directory_address_at, u32(moved_at));
        store_le32(entry + pe::directory_length_at, moved.size);
    }

    err_t size(u64* out) override {
        *out = file_size;
        return err::success;
    }

    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset > file_size || file_size - offset < length) return err::end_of_data;
        auto* out = static_cast<u8*>(destination);
        for (u32 i = 0; i < length; ++i) out[i] = byte(offset + i);
        return err::success;
    }

    // Writes bytes [from, to) of the view.
    err_t copy(u64 from, u64 to, CisoOutput& output) {
        u8 chunk[copy_chunk];
        while (from < to) {
            const u32 n = to - from < copy_chunk ? u32(to - from) : copy_chunk;
            if (err_t e = read(from, chunk, n)) return e;
            if (err_t e = output.write(from, chunk, n)) return e;
            from += n;
        }
        return err::success;
    }

private:
    u8 byte(u64 offset) const {
        if (moved.bytes && offset - moved.directory_at < pe::directory_size)
            return entry[offset - moved.directory_at];
        if (offset < head_end) return stub[offset];
        if (moved.bytes && offset - moved_at < moved.size) return moved.bytes[offset - moved_at];
        return 0;
    }

    const u8* stub;
    u64 head_end;
    u64 moved_at;
    u64 file_size;
    CisoCertificateTable moved{};
    u8 entry[pe::directory_size] = {};
};

}  // namespace

err_t CisoHostWriter::init(const CisoWriteOptions& o) {
    kind = o.host;
    with_second_region = o.second_region;
    switch (o.host) {
        case CisoHostKind::none:
            return o.second_region ? err::invalid_parameter : err::success;
        case CisoHostKind::executable:
            return init_executable(o);
        case CisoHostKind::cabinet:
            start = cab::head_size;
            bounded = o.second_region;
            return err::success;
    }
    return err::invalid_parameter;
}

err_t CisoHostWriter::init_executable(const CisoWriteOptions& o) {
    stub = o.stub;
    stub_size = o.stub_size;
    // Taken as it stands, the stub must be an executable to a reader (a cabinet would be too).
    PeHeaders headers;
    if (!stub || !pe_headers_read(stub, stub_size, &headers)) return err::invalid_parameter;
    HostView as_is(stub, stub_size, nullptr, 0, stub_size);
    CisoHostRegion region;
    if (ciso_locate_host(as_is, &region) != err::success) return err::invalid_parameter;
    start = region.start;
    const u32 directory = headers.directories_at + pe::certificate_directory * pe::directory_size;
    const PeDirectory table = pe_directory_parse(stub + directory);
    const u32 offset = table.address;
    const u32 size = table.size;
    if (size != 0) {
        if (region.end == 0 || region.end < start || offset > stub_size ||
            stub_size - offset < size)
            return err::invalid_parameter;
        certificates = {directory, stub + offset, size};
        bounded = true;
    }
    return o.second_region && region.second_start == 0 ? err::invalid_parameter : err::success;
}

err_t CisoHostWriter::locate_moved(u64 region_end, CisoHostRegion* region) const {
    HostView moved(stub, head_end(), &certificates, region_end, region_end + certificates.size);
    // A table that ends beyond 32 bits is no table to a reader, so the region would not end.
    if (ciso_locate_host(moved, region) != err::success || region->start != start ||
        region->end != region_end)
        return err::invalid_parameter;
    return err::success;
}

err_t CisoHostWriter::second_start(u64 region_end, u64* out) const {
    *out = 0;
    if (!with_second_region) return err::invalid_parameter;
    if (kind == CisoHostKind::cabinet) {
        if (region_end > cab::max_field) return err::invalid_parameter;
        *out = region_end;
        return err::success;
    }
    CisoHostRegion region;
    if (err_t e = locate_moved(region_end, &region)) return e;
    if (region.second_start == 0) return err::invalid_parameter;
    *out = region.second_start;
    return err::success;
}

err_t CisoHostWriter::write(u64 region_end, u64 second, CisoOutput& out) const {
    if (kind == CisoHostKind::cabinet) {
        u8 head[cab::head_size] = {};
        store_le32(head, cab::magic);
        std::memcpy(head + cab::stub_tag_at, cab::stub_tag, sizeof cab::stub_tag - 1);
        if (second != 0) {
            store_le32(head + cab::region_end_at, u32(region_end));
            store_le32(head + cab::second_start_at, u32(second));
        }
        return out.write(0, head, sizeof head);
    }
    if (certificates.size != 0) {
        CisoHostRegion region;
        if (err_t e = locate_moved(region_end, &region)) return e;
    }
    const u64 table_end = region_end + certificates.size;
    const u64 end = second > table_end ? second : table_end;
    HostView file(stub, head_end(), certificates.size != 0 ? &certificates : nullptr, region_end,
                  end);
    if (err_t e = file.copy(0, start, out)) return e;
    return file.copy(region_end, end, out);
}
