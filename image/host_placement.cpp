// Host placement.
//
// Executable: the headers as pe_headers reads them (host_layout.h), alignments included, then
// the section table. The part record lies where the last section's raw data ends; data
// directory 4 gives the file offset and size of the certificate table, whose start ends the
// region, and behind whose last real entry a second part may lie. The table is a run of entries
// {u32 length, u16 revision, u16 type, ...}, each starting at the next multiple of 8.
//
// Cabinet host: "MSCF" with "cabstub1" at 176; the region starts at 192, its end and the second
// region start are fields of the cabinet's reserved header area.
//
// The headers are read piece by piece through the part source; every offset is computed in
// 64 bits and checked against the file size or the 32-bit limits of the format before it is
// used. A test that runs out of file bytes just fails, and the next host format is tried.
#include "image/host_placement.h"

#include <cstring>

#include "image/ciso_format.h"
#include "image/host_layout.h"
#include "image/pe_headers.h"

namespace {

constexpr u32 sections_per_read = 32;
constexpr u32 second_region_gap = 8;  // between the last real entry's padded end and the part

// A read for a host test: a file that ends too soon fails the test (bad_format).
err_t read_header(CisoPartSource& file, u64 offset, void* destination, u32 length) {
    const err_t e = file.read(offset, destination, length);
    return e == err::end_of_data ? err::bad_format : e;
}

u64 round_up_8(u64 value) {
    return (value + pe::certificate_entry_alignment - 1) &
           ~u64(pe::certificate_entry_alignment - 1);
}

// Walks the certificate table: the region ends at its start when its first entry is well formed,
// and a second region follows the last entry that carries a revision and a type.
err_t walk_certificates(CisoPartSource& file, u32 offset, u32 size, CisoHostRegion* r) {
    const u64 start = offset;
    const u64 end = start + size;
    if (start % pe::certificate_alignment != 0 || end % pe::certificate_alignment != 0 ||
        end >= pe::max_end || end < start + pe::certificate_head_size)
        return err::success;  // no certificate table
    for (u64 at = start; at + pe::certificate_head_size <= end;) {
        u8 head[pe::certificate_head_size];
        const err_t e = file.read(at, head, sizeof head);
        if (e == err::end_of_data) break;
        if (e != err::success) return e;
        const u64 entry_end = at + load_le32(head + pe::certificate_length_at);
        if (entry_end <= at || entry_end > end) break;
        r->end = start;
        if (load_le16(head + pe::certificate_revision_at) != 0 &&
            load_le16(head + pe::certificate_type_at) != 0)
            r->second_start = round_up_8(entry_end) + second_region_gap;
        at = round_up_8(entry_end);
    }
    return err::success;
}

// The largest raw data end over the sections; bad_format when an end overflows 32 bits.
err_t sections_end(CisoPartSource& file, u64 table, u32 count, u64* region_start) {
    u8 chunk[sections_per_read * pe::section_size];
    for (u32 done = 0; done < count;) {
        const u32 n = count - done < sections_per_read ? count - done : sections_per_read;
        if (err_t e = read_header(file, table + u64(done) * pe::section_size, chunk,
                                  n * pe::section_size))
            return e;
        for (u32 i = 0; i < n; ++i) {
            const PeSection s = pe_section_parse(chunk + i * pe::section_size);
            if (!pe_section_valid(s)) return err::bad_format;
            const u64 raw_end = u64(s.raw_offset) + s.raw_size;
            if (raw_end > *region_start) *region_start = raw_end;
        }
        done += n;
    }
    return err::success;
}

err_t locate_in_executable(CisoPartSource& file, u64 file_size, CisoHostRegion* r) {
    u8 dos[pe::dos_header_size];
    if (err_t e = read_header(file, 0, dos, sizeof dos)) return e;
    u32 coff_at;
    if (!pe_dos_header_parse(dos, &coff_at) || coff_at >= file_size) return err::bad_format;
    u8 headers[pe::headers_read_size];
    const u32 wanted =
        file_size - coff_at < sizeof headers ? u32(file_size - coff_at) : u32(sizeof headers);
    if (err_t e = read_header(file, coff_at, headers, wanted)) return e;
    PeHeaders h;
    if (!pe_headers_parse(headers, wanted, coff_at, file_size, &h) || !pe_alignments_valid(h))
        return err::bad_format;

    CisoHostRegion found{};
    if (err_t e = sections_end(file, h.section_table_at, h.section_count, &found.start)) return e;
    const PeDirectory certificates = pe_directory_parse(
        headers + (h.directories_at - coff_at) + pe::certificate_directory * pe::directory_size);
    if (err_t e = walk_certificates(file, certificates.address, certificates.size, &found))
        return e;
    *r = found;
    return err::success;
}

err_t locate_in_cabinet(CisoPartSource& file, u64 file_size, CisoHostRegion* r) {
    u8 head[cab::head_size];
    if (file_size < cab::head_size) return err::bad_format;
    if (err_t e = read_header(file, 0, head, sizeof head)) return e;
    if (load_le32(head) != cab::magic ||
        std::memcmp(head + cab::stub_tag_at, cab::stub_tag, sizeof cab::stub_tag - 1) != 0)
        return err::bad_format;
    const u64 end = load_le32(head + cab::region_end_at);
    u64 second = load_le32(head + cab::second_start_at);
    if (second == 0 && end != 0)
        second = u64(load_le32(head + cab::second_distance_at)) + cab::second_distance_extra + end;
    if ((end != 0 && end < cab::head_size) || (second != 0 && end == 0) ||
        (second != 0 && second < end))
        return err::bad_format;
    *r = {cab::head_size, end, second};
    return err::success;
}

}  // namespace

err_t ciso_locate_host(CisoPartSource& file, CisoHostRegion* out) {
    *out = {};
    u64 file_size;
    if (err_t e = file.size(&file_size)) return e;
    CisoHostRegion r{};
    err_t e = locate_in_executable(file, file_size, &r);
    if (e == err::bad_format) e = locate_in_cabinet(file, file_size, &r);
    if (e != err::success) return e;
    *out = {ciso_round_up(r.start), ciso_round_down(r.end), ciso_round_up(r.second_start)};
    return err::success;
}
