// Builds container bytes for the format and reader tests: records, tables, parts and their
// hosts, and whole containers whose blocks are compressed with zlib's and liblzma's own encoders
// and hashed with our hashers. Offsets are written out here as numbers, independently of
// image/ciso_format.h, so the tests check the layouts instead of repeating them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "image/ciso_format.h"
#include "image/ciso_hasher.h"
#include "image/ciso_source.h"
#include "image/crc32.h"

namespace ciso_test {

using Bytes = std::vector<u8>;

inline void put16(Bytes& b, size_t at, u16 v) { store_le16(b.data() + at, v); }
inline void put32(Bytes& b, size_t at, u32 v) { store_le32(b.data() + at, v); }
inline void put64(Bytes& b, size_t at, u64 v) { store_le64(b.data() + at, v); }
inline void put_text(Bytes& b, size_t at, const char* text) {
    std::memcpy(b.data() + at, text, std::strlen(text));
}
inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void pad32(Bytes& b) { b.resize((b.size() + 31) / 32 * 32); }

// A copy whose heap block holds exactly its bytes, so the sanitizer sees any read past the end.
inline Bytes exact(const Bytes& b) { return Bytes(b.begin(), b.end()); }

inline CisoId make_id(u8 seed) {
    CisoId id;
    for (u8 i = 0; i < 16; ++i) id.bytes[i] = u8(seed * 16 + i);
    return id;
}

// The CRC of a part or media record, or of an extension record (both cover bytes 8 to the end).
inline void seal(Bytes& record) {
    put32(record, 4, crc32(0, record.data() + 8, u32(record.size() - 8)));
}

struct Head {
    u8 format_version = 1;
    u8 compatible_version = 1;
    u8 third_version = 1;
    const char* image_type = "iso";
};

inline Bytes record_with_head(size_t size, const char* magic, const Head& head) {
    Bytes r(size);
    put_text(r, 0, magic);
    r[8] = head.format_version;
    r[9] = head.compatible_version;
    r[10] = head.third_version;
    std::memcpy(r.data() + 11, head.image_type, std::strlen(head.image_type));
    return r;
}

struct PartFields {
    CisoId media_id = make_id(1);
    CisoId set_id = make_id(2);
    u64 stream_offset = 0;
    u32 part_index = 0;
    Head head;
};

inline Bytes part_record(const PartFields& f) {
    Bytes r = record_with_head(96, "ci%p", f.head);
    std::memcpy(r.data() + 16, f.media_id.bytes, 16);
    std::memcpy(r.data() + 32, f.set_id.bytes, 16);
    put64(r, 48, f.stream_offset);
    put32(r, 56, f.part_index);
    seal(r);
    return r;
}

struct MediaFields {
    CisoId media_id = make_id(1);
    u8 hash_kind = 0;
    u8 cipher_kind = 0;
    u64 block_count = 1;
    u32 block_size = 2048;
    u32 last_block_size = 2048;
    u32 patch_area_size = 0;
    u8 compression_method = 0;
    u8 lzma_properties = 0;
    Bytes index_hash;  // up to 32 bytes
    Head head;
};

inline Bytes media_record(const MediaFields& f) {
    Bytes r = record_with_head(192, "ci%m", f.head);
    std::memcpy(r.data() + 16, f.media_id.bytes, 16);
    r[32] = f.hash_kind;
    r[33] = f.cipher_kind;
    put64(r, 64, f.block_count);
    put32(r, 72, f.block_size);
    put32(r, 76, f.last_block_size);
    put32(r, 80, f.patch_area_size);
    r[84] = f.compression_method;
    r[85] = f.lzma_properties;
    std::copy(f.index_hash.begin(), f.index_hash.end(), r.begin() + 128);
    seal(r);
    return r;
}

inline Bytes extension_record(u32 size, u8 type) {
    Bytes r(size);
    put_text(r, 0, "ci%x");
    put32(r, 8, size);
    r[12] = type;
    seal(r);
    return r;
}

inline Bytes locator(const CisoId& media_id, u64 distance) {
    Bytes r = extension_record(64, 1);
    std::memcpy(r.data() + 16, media_id.bytes, 16);
    put64(r, 32, distance);
    seal(r);
    return r;
}

// One patch area entry, padded to 32.
inline Bytes patch_entry(u64 image_offset, const Bytes& data, const char* tag = "ptch") {
    Bytes e(16);
    put_text(e, 0, tag);
    put32(e, 4, u32(data.size()));
    put64(e, 8, image_offset);
    append(e, data);
    pad32(e);
    return e;
}

inline Bytes filler(size_t size, u8 seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = u8(seed + i * 131 + (i >> 9));
    return b;
}

// The last part of a single- or multi-part container: its record, its share of the blocks, the
// index tables, the media record and any extension records. The block size table is derived
// from the stored sizes when the method compresses; the hash table and patch area are given.
struct LastPart {
    PartFields part;
    MediaFields media;
    std::vector<Bytes> blocks;  // stored bytes of this part's blocks, all the table lists
    Bytes hash_table;
    Bytes patch_area;
    Bytes extensions;

    Bytes tables() const {
        Bytes t = hash_table;
        if (media.compression_method != 0) {
            Bytes sizes(blocks.size() * 4);
            for (size_t i = 0; i < blocks.size(); ++i) put32(sizes, i * 4, u32(blocks[i].size()));
            pad32(sizes);
            append(t, sizes);
        }
        append(t, patch_area);
        return t;
    }

    Bytes build() const {
        Bytes b = part_record(part);
        for (const Bytes& block : blocks) append(b, block);
        append(b, tables());
        append(b, media_record(media));
        append(b, extensions);
        return b;
    }
};

// A small PE32 executable: DOS header, PE header at 0x80, a 224-byte optional header, one
// section whose raw data runs from 0x200 to `sections_end`. No certificate table yet.
struct Exe {
    static constexpr u32 pe = 0x80;
    static constexpr u32 optional = pe + 24;
    static constexpr u32 certificate_directory = optional + 96 + 4 * 8;
    static constexpr u32 section_table = optional + 224;

    static Bytes build(u32 sections_end) {
        Bytes b(sections_end);
        put_text(b, 0, "MZ");
        put32(b, 60, pe);
        put_text(b, pe, "PE");
        put16(b, pe + 4, 0x14C);  // i386
        put16(b, pe + 6, 1);      // sections
        put16(b, pe + 20, 224);
        put16(b, pe + 22, 0x102);
        put16(b, optional, 0x10B);
        put32(b, optional + 32, 0x1000);  // section alignment
        put32(b, optional + 36, 0x200);   // file alignment
        put32(b, optional + 92, 16);      // data directories
        put_text(b, section_table, ".rsrc");
        put32(b, section_table + 8, sections_end - 0x200);   // virtual size
        put32(b, section_table + 12, 0x1000);                // virtual address
        put32(b, section_table + 16, sections_end - 0x200);  // raw size
        put32(b, section_table + 20, 0x200);                 // raw offset
        return b;
    }

    // Appends a certificate table of the given entries at the end of `exe` and points data
    // directory 4 at it. Each entry is {length, revision, type} plus zero bytes, padded to 8.
    struct Certificate {
        u32 length;
        u16 revision = 0x200;
        u16 type = 2;
    };
    static void sign(Bytes& exe, const std::vector<Certificate>& entries) {
        const u32 start = u32(exe.size());
        for (const Certificate& c : entries) {
            const size_t at = exe.size();
            exe.resize(at + (c.length + 7) / 8 * 8);
            put32(exe, at, c.length);
            put16(exe, at + 4, c.revision);
            put16(exe, at + 6, c.type);
        }
        put32(exe, certificate_directory, start);
        put32(exe, certificate_directory + 4, u32(exe.size()) - start);
    }
};

// The 192-byte head of a cabinet host; the region starts behind it.
inline Bytes cabinet_head(u32 region_end, u32 second_distance, u32 second_start) {
    Bytes b(192);
    put_text(b, 0, "MSCF");
    put32(b, 44, region_end);
    put32(b, 48, second_distance);
    put_text(b, 176, "cabstub1");
    put32(b, 184, second_start);
    return b;
}

// A part file in memory; `failure`, when set, is what every read returns.
class MemoryFile final : public CisoPartSource {
public:
    explicit MemoryFile(Bytes content) : bytes(std::move(content)) {}

    err_t size(u64* out) override {
        *out = bytes.size();
        return 0;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (failure != 0) return failure;
        if (offset > bytes.size() || bytes.size() - offset < length) return err::end_of_data;
        std::memcpy(destination, bytes.data() + offset, length);
        return 0;
    }

    Bytes bytes;
    err_t failure = 0;
};

// --- Whole containers -------------------------------------------------------------------------

// Raw deflate (no wrapper) by zlib, as the deflate method stores a block; raw LZMA1 with an end
// marker and liblzma's preset properties (lc 3, lp 0, pb 2: 0x5D), a dictionary of the data's
// size. In a file of their own: zlib's crc32 would clash with ours here.
Bytes deflate_raw(const Bytes& data);
inline constexpr u8 lzma_preset_properties = 0x5D;
Bytes lzma_raw(const Bytes& data);
// liblzma's raw LZMA1 at `preset` with the literal and position bits given, end marker included.
Bytes lzma_raw_with(const Bytes& data, u32 preset, u32 lc, u32 lp, u32 pb);

// The digest of hash kind 1 (CRC-32) or 2 (SHA-256) by our hashers.
inline Bytes digest(u8 hash_kind, const Bytes& data) {
    CisoHasher* hasher = nullptr;
    const err_t e =
        hash_kind == 1 ? ciso_crc32_hasher_create(&hasher) : ciso_sha256_hasher_create(&hasher);
    EXPECT_EQ(e, 0u);
    if (hasher == nullptr) return {};
    hasher->reset();
    hasher->update(data.data(), u32(data.size()));
    Bytes out(hasher->digest_size());
    hasher->finish(out.data());
    hasher->destroy();
    return out;
}

// Stores a disc image's blocks as the methods do: method 0 raw; methods 1 and 3 compressed and
// padded to 32, all-zero blocks as nothing, blocks that do not shrink raw. `padded_sizes`, when
// given, pads each compressed block to exactly that size instead.
inline std::vector<Bytes> store_blocks(const Bytes& image, u32 block_size, u8 method,
                                       const std::vector<u32>& padded_sizes = {}) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < image.size(); at += block_size) {
        Bytes block(image.begin() + at,
                    image.begin() + std::min(image.size(), at + size_t(block_size)));
        block.resize(block_size);
        if (method != 0 && std::all_of(block.begin(), block.end(), [](u8 b) { return b == 0; })) {
            blocks.emplace_back();
            continue;
        }
        Bytes stored = method == 1 ? deflate_raw(block) : method == 3 ? lzma_raw(block) : block;
        if (!padded_sizes.empty()) {
            EXPECT_LE(stored.size(), padded_sizes[blocks.size()]);
            stored.resize(padded_sizes[blocks.size()]);
        }
        pad32(stored);
        blocks.push_back(stored.size() < block_size ? stored : block);
    }
    return blocks;
}

// What a container holds besides its blocks.
struct ContainerSettings {
    u32 image_size = 0;
    u32 block_size = 2048;
    u8 method = 0;
    u8 hash_kind = 0;
    u8 lzma_properties = lzma_preset_properties;
    Bytes patch_area;  // of patch_entry()s
    CisoId media_id = make_id(1);
    CisoId set_id = make_id(2);
};

// A container before it is cut into parts: the data stream and the sealed media record.
struct Container {
    Bytes stream;  // blocks, hash table, block size table, patch area
    Bytes media;
    std::vector<u64> block_starts;  // stream offset of each block, then the blocks' end
    u64 tables_at = 0;              // stream offset of the first index table
};

inline Container assemble(const std::vector<Bytes>& blocks, const ContainerSettings& s) {
    Container c;
    Bytes hashes, sizes;
    for (const Bytes& block : blocks) {
        c.block_starts.push_back(c.stream.size());
        append(c.stream, block);
        if (s.hash_kind != 0) append(hashes, digest(s.hash_kind, block));
        sizes.resize(sizes.size() + 4);
        put32(sizes, sizes.size() - 4, u32(block.size()));
    }
    c.block_starts.push_back(c.stream.size());
    c.tables_at = c.stream.size();
    pad32(hashes);
    pad32(sizes);
    Bytes tables = hashes;
    if (s.method != 0) append(tables, sizes);
    append(tables, s.patch_area);
    append(c.stream, tables);

    MediaFields m;
    m.media_id = s.media_id;
    m.hash_kind = s.hash_kind;
    m.block_count = blocks.size();
    m.block_size = s.block_size;
    m.last_block_size = s.image_size - u32(blocks.size() - 1) * s.block_size;
    m.patch_area_size = u32(s.patch_area.size());
    m.compression_method = s.method;
    m.lzma_properties = s.lzma_properties;
    if (s.hash_kind != 0) {
        Bytes covered = tables;
        const Bytes record = media_record(m);
        covered.insert(covered.end(), record.begin() + 8, record.begin() + 128);
        m.index_hash = digest(s.hash_kind, covered);
    }
    c.media = media_record(m);
    return c;
}

inline Container encode(const Bytes& image, const ContainerSettings& s) {
    return assemble(store_blocks(image, s.block_size, s.method), s);
}

// Part files: the data stream cut at the given stream offsets (multiples of 32), each piece
// behind its part record; the last one ends with the media record and `trailer` (extension
// records).
inline std::vector<Bytes> cut_parts(const Container& c, const ContainerSettings& s,
                                    const std::vector<u64>& cuts, const Bytes& trailer = {}) {
    std::vector<Bytes> parts;
    std::vector<u64> bounds = {0};
    bounds.insert(bounds.end(), cuts.begin(), cuts.end());
    bounds.push_back(c.stream.size());
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        PartFields f;
        f.media_id = s.media_id;
        f.set_id = s.set_id;
        f.stream_offset = bounds[k];
        f.part_index = u32(k);
        Bytes part = part_record(f);
        part.insert(part.end(), c.stream.begin() + bounds[k], c.stream.begin() + bounds[k + 1]);
        parts.push_back(part);
    }
    append(parts.back(), c.media);
    append(parts.back(), trailer);
    return parts;
}

// An executable whose sections end at `sections_end`, holding `front` in front of a certificate
// table of one `signature`-byte entry and `behind`, when given, in the second region behind it.
inline Bytes in_executable(const Bytes& front, u32 sections_end, u32 signature,
                           const Bytes& behind = {}) {
    Bytes exe = Exe::build(sections_end);
    append(exe, front);
    Exe::sign(exe, {{signature}});
    if (!behind.empty()) {
        exe.resize((exe.size() + 8 + 31) / 32 * 32);  // 8 bytes behind the entry, on the grain
        append(exe, behind);
    }
    return exe;
}

// A cabinet host: its head, the part, and `trailing` bytes of the cabinet behind the region.
inline Bytes in_cabinet(const Bytes& part, size_t trailing) {
    Bytes cab = cabinet_head(u32(192 + part.size()), 0, 0);
    append(cab, part);
    append(cab, filler(trailing, 77));
    return cab;
}

}  // namespace ciso_test
