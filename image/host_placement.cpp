// Host placement.
//
// Executable: "MZ", the PE header offset at 60, "PE\0\0", the COFF file header, the optional
// header (PE32 or PE32+) with at least 16 data directories, then the section table. The part
// record lies where the last section's raw data ends; data directory 4 gives the file offset and
// size of the certificate table, whose start ends the region, and behind whose last real entry a
// second part may lie. The table is a run of entries {u32 length, u16 revision, u16 type, ...},
// each starting at the next multiple of 8.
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

namespace {

namespace pe {
constexpr u16 dos_magic = 0x5A4D;  // "MZ"
constexpr u32 dos_header_size = 64;
constexpr u32 header_offset_at = 60;
constexpr u32 header_offset_align = 4;
// From the signature.
constexpr u32 signature = 0x00004550;  // "PE\0\0"
constexpr u32 section_count_at = 6;
constexpr u32 optional_size_at = 20;
constexpr u32 optional_at = 24;
constexpr u32 optional_size_align = 4;
// Within the optional header.
constexpr u32 magic_at = 0;
constexpr u16 magic_pe32 = 0x10B;
constexpr u16 magic_pe32_plus = 0x20B;
constexpr u32 section_alignment_at = 32;
constexpr u32 file_alignment_at = 36;
constexpr u32 pe32_min_size = 224;
constexpr u32 pe32_directory_count_at = 92;
constexpr u32 pe32_directories_at = 96;
constexpr u32 pe32_plus_min_size = 240;
constexpr u32 pe32_plus_directory_count_at = 108;
constexpr u32 pe32_plus_directories_at = 112;
constexpr u32 min_directories = 16;
constexpr u32 directory_size = 8;
constexpr u32 directory_offset_at = 0;  // for the certificate table, a file offset
constexpr u32 directory_length_at = 4;
constexpr u32 certificate_directory = 4;
constexpr u32 min_alignment = 4;
constexpr u32 max_alignment = 16384;
static_assert(pe32_directories_at + min_directories * directory_size == pe32_min_size);
static_assert(pe32_plus_directories_at + min_directories * directory_size == pe32_plus_min_size);
// Section table entries.
constexpr u32 section_size = 40;
constexpr u32 virtual_size_at = 8;
constexpr u32 virtual_address_at = 12;
constexpr u32 raw_size_at = 16;
constexpr u32 raw_offset_at = 20;
constexpr u32 sections_per_read = 32;
// Certificate table entries.
constexpr u32 certificate_align = 4;
constexpr u32 certificate_head_size = 8;
constexpr u32 certificate_length_at = 0;
constexpr u32 certificate_revision_at = 4;
constexpr u32 certificate_type_at = 6;
constexpr u32 entry_align = 8;
constexpr u32 second_region_gap = 8;  // between the last real entry's padded end and the part
constexpr u64 max_end = 0xFFFFFFFFu;
}  // namespace pe

namespace cab {
constexpr u32 magic = 0x4643534D;  // "MSCF"
constexpr u32 header_size = 192;   // also where the region starts
constexpr u32 region_end_at = 44;
// Without a second region start, the second region lies this u32 plus 32 bytes behind the end.
constexpr u32 second_distance_at = 48;
constexpr u32 second_distance_extra = 32;
constexpr u32 stub_tag_at = 176;
constexpr char stub_tag[] = "cabstub1";
constexpr u32 second_start_at = 184;
}  // namespace cab

// A read for a host test: a file that ends too soon fails the test (bad_format).
err_t read_header(CisoPartSource& file, u64 offset, void* destination, u32 length) {
    const err_t e = file.read(offset, destination, length);
    return e == err::end_of_data ? err::bad_format : e;
}

bool alignment_valid(u32 value) {
    return value >= pe::min_alignment && value <= pe::max_alignment && (value & (value - 1)) == 0;
}

u64 round_up_8(u64 value) { return (value + pe::entry_align - 1) & ~u64(pe::entry_align - 1); }

// Walks the certificate table: the region ends at its start when its first entry is well formed,
// and a second region follows the last entry that carries a revision and a type.
err_t walk_certificates(CisoPartSource& file, u32 offset, u32 size, CisoHostRegion* r) {
    const u64 start = offset;
    const u64 end = start + size;
    if (start % pe::certificate_align != 0 || end % pe::certificate_align != 0 ||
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
            r->second_start = round_up_8(entry_end) + pe::second_region_gap;
        at = round_up_8(entry_end);
    }
    return err::success;
}

// The largest raw data end over the sections; bad_format when an end overflows 32 bits.
err_t sections_end(CisoPartSource& file, u64 table, u32 count, u64* region_start) {
    u8 chunk[pe::sections_per_read * pe::section_size];
    for (u32 done = 0; done < count;) {
        const u32 n = count - done < pe::sections_per_read ? count - done : pe::sections_per_read;
        if (err_t e = read_header(file, table + u64(done) * pe::section_size, chunk,
                                  n * pe::section_size))
            return e;
        for (u32 i = 0; i < n; ++i) {
            const u8* s = chunk + i * pe::section_size;
            const u64 raw_end =
                u64(load_le32(s + pe::raw_offset_at)) + load_le32(s + pe::raw_size_at);
            const u64 virtual_end =
                u64(load_le32(s + pe::virtual_address_at)) + load_le32(s + pe::virtual_size_at);
            if (raw_end > pe::max_end || virtual_end > pe::max_end) return err::bad_format;
            if (raw_end > *region_start) *region_start = raw_end;
        }
        done += n;
    }
    return err::success;
}

err_t locate_in_executable(CisoPartSource& file, u64 file_size, CisoHostRegion* r) {
    u8 dos[pe::dos_header_size];
    if (err_t e = read_header(file, 0, dos, sizeof dos)) return e;
    const u32 header = load_le32(dos + pe::header_offset_at);
    if (load_le16(dos) != pe::dos_magic || header % pe::header_offset_align != 0)
        return err::bad_format;

    u8 coff[pe::optional_at];
    if (err_t e = read_header(file, header, coff, sizeof coff)) return e;
    const u32 sections = load_le16(coff + pe::section_count_at);
    const u32 optional_size = load_le16(coff + pe::optional_size_at);
    const u64 table = u64(header) + pe::optional_at + optional_size;
    if (load_le32(coff) != pe::signature || sections == 0 ||
        optional_size % pe::optional_size_align != 0 || optional_size < pe::pe32_min_size ||
        table + u64(sections) * pe::section_size > file_size)
        return err::bad_format;

    u8 optional[pe::pe32_plus_min_size];
    const u32 wanted = optional_size < sizeof optional ? optional_size : sizeof optional;
    if (err_t e = read_header(file, u64(header) + pe::optional_at, optional, wanted)) return e;
    const u16 magic = load_le16(optional + pe::magic_at);
    const bool plus = magic == pe::magic_pe32_plus;
    if ((magic != pe::magic_pe32 && !plus) || (plus && optional_size < pe::pe32_plus_min_size))
        return err::bad_format;
    const u32 directories = load_le32(
        optional + (plus ? pe::pe32_plus_directory_count_at : pe::pe32_directory_count_at));
    if (directories < pe::min_directories ||
        !alignment_valid(load_le32(optional + pe::file_alignment_at)) ||
        !alignment_valid(load_le32(optional + pe::section_alignment_at)))
        return err::bad_format;

    CisoHostRegion found{};
    if (err_t e = sections_end(file, table, sections, &found.start)) return e;
    const u8* certificates = optional +
                             (plus ? pe::pe32_plus_directories_at : pe::pe32_directories_at) +
                             pe::certificate_directory * pe::directory_size;
    if (err_t e = walk_certificates(file, load_le32(certificates + pe::directory_offset_at),
                                    load_le32(certificates + pe::directory_length_at), &found))
        return e;
    *r = found;
    return err::success;
}

err_t locate_in_cabinet(CisoPartSource& file, u64 file_size, CisoHostRegion* r) {
    u8 head[cab::header_size];
    if (file_size < cab::header_size) return err::bad_format;
    if (err_t e = read_header(file, 0, head, sizeof head)) return e;
    if (load_le32(head) != cab::magic ||
        std::memcmp(head + cab::stub_tag_at, cab::stub_tag, sizeof cab::stub_tag - 1) != 0)
        return err::bad_format;
    const u64 end = load_le32(head + cab::region_end_at);
    u64 second = load_le32(head + cab::second_start_at);
    if (second == 0 && end != 0)
        second = u64(load_le32(head + cab::second_distance_at)) + cab::second_distance_extra + end;
    if ((end != 0 && end < cab::header_size) || (second != 0 && end == 0) ||
        (second != 0 && second < end))
        return err::bad_format;
    *r = {cab::header_size, end, second};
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
