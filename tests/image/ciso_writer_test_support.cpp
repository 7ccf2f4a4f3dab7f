/*
 * Runs the container writer entirely in memory and rebuilds the image from what it wrote. The
 * round trip packs an image, checks that the outputs were covered without gap or overlap, decodes
 * them and compares image and result figures. Decoding finds the parts, orders them by index, cuts
 * the trailing records off the last one and joins the rest into one stream; blocks are then
 * verified and unpacked, and patches laid over them last. Problems are reported as test failures,
 * and the decoding steps also return false so that nothing later works on bad data.
 */
#include "tests/image/ciso_writer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "image/ciso_decompressor.h"
#include "image/ciso_hasher.h"
#include "image/ciso_patches.h"
#include "image/ciso_records.h"

namespace ciso_writer_test {

err_t MemoryImage::size(u64* out) {
    *out = bytes.size();
    return 0;
}

err_t MemoryImage::read(u64 offset, void* destination, u32 length) {
    // A read fails once its end passes failure_at; one ending exactly there still succeeds. A
    // failure of 0 turns this off.
    if (failure != 0 && offset + length > failure_at) return failure;
    // Testing the offset first keeps the subtraction from wrapping. Short reads are not given: the
    // whole length is there or the call fails.
    if (offset > bytes.size() || bytes.size() - offset < length) return err::end_of_data;
    std::memcpy(destination, bytes.data() + offset, length);
    return 0;
}

err_t MemoryOutput::write(u64 offset, const void* data, u32 length) {
    EXPECT_FALSE(closed) << "write after close";
    // The budget counts bytes over all writes to this output. A refused write changes nothing, so
    // neither the contents nor the list of writes shows it.
    if (length > budget) return failure;
    budget -= length;
    // Writes may come in any order. A gap is filled with zeros for now, which is why the ranges
    // are recorded too: the bytes alone would not show a hole.
    if (bytes.size() < offset + length) bytes.resize(offset + length);
    std::memcpy(bytes.data() + offset, data, length);
    writes.emplace_back(offset, length);
    return 0;
}

err_t MemoryOutputs::open(u32 file, CisoOutput** out) {
    *out = nullptr;
    // A refused open adds no entry and is not counted, so no close is expected for it.
    if (file == failing_file) return open_failure;
    // The check does not stop the call: a second open hands out the same output again, and opened
    // then exceeds the number of files, which written_exactly_once rejects.
    EXPECT_EQ(files.count(file), 0u) << "file " << file << " opened twice";
    MemoryOutput& output = files[file];
    output.budget = write_budget;
    output.failure = write_failure;
    ++opened;
    *out = &output;
    return 0;
}

err_t MemoryOutputs::close(CisoOutput* out) {
    auto* output = static_cast<MemoryOutput*>(out);
    EXPECT_FALSE(output->closed) << "closed twice";
    // The close is recorded before close_failure is returned, so a close that reports an error
    // still counts as done.
    output->closed = true;
    ++closes;
    return close_failure;
}

namespace {

// A file's bytes as the format layer reads them.
class View final : public CisoPartSource {
public:
    // Only a reference is kept, so the content must outlive the view.
    explicit View(const Bytes& content) : bytes(content) {}
    err_t size(u64* out) override {
        *out = bytes.size();
        return 0;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset > bytes.size() || bytes.size() - offset < length) return err::end_of_data;
        std::memcpy(destination, bytes.data() + offset, length);
        return 0;
    }

private:
    const Bytes& bytes;
};

struct HasherDeleter {
    void operator()(CisoHasher* h) const { h->destroy(); }
};
using HasherPtr = std::unique_ptr<CisoHasher, HasherDeleter>;

struct DecompressorDeleter {
    void operator()(CisoDecompressor* d) const { d->destroy(); }
};
using DecompressorPtr = std::unique_ptr<CisoDecompressor, DecompressorDeleter>;

// Any other kind gives a null pointer, which decode_blocks takes to mean that the container has no
// hashes.
HasherPtr hasher_of(u8 kind) {
    CisoHasher* h = nullptr;
    if (kind == ciso_hash_crc32) {
        EXPECT_EQ(ciso_crc32_hasher_create(&h), 0u);
    } else if (kind == ciso_hash_sha256) {
        EXPECT_EQ(ciso_sha256_hasher_create(&h), 0u);
    }
    return HasherPtr(h);
}

// Hashes a and then the optional b as if they were one run of bytes. The reset lets one hasher
// serve block after block; lengths are narrowed to 32 bits, so neither range may reach 4 GiB.
Bytes digest_of(CisoHasher& h, const u8* a, size_t a_length, const u8* b = nullptr,
                size_t b_length = 0) {
    h.reset();
    h.update(a, u32(a_length));
    if (b) h.update(b, u32(b_length));
    Bytes digest(h.digest_size());
    h.finish(digest.data());
    return digest;
}

// A part with the file bytes it lies in. The pointer leads into the outputs, which must stay
// unchanged while this is in use.
struct Found {
    DecodedPart part;
    const Bytes* bytes;
    CisoPartExtent extent;
};

// The parts of every file: the first file's region and second region, and each sibling.
bool find_parts(const MemoryOutputs& outputs, const CisoId& media_id, Decoded* out,
                std::vector<Found>* found) {
    const Bytes& first = outputs.first();
    View first_view(first);
    // Failing to locate a host is no error here: the region falls back to its default value and
    // reading the part decides.
    if (ciso_locate_host(first_view, &out->region) != 0) out->region = {};
    struct Candidate {
        u32 file;
        const Bytes* bytes;
        u64 start, end;
    };
    std::vector<Candidate> candidates = {
        {ciso_first_file, &first, out->region.start, out->region.end}};
    if (out->region.second_start != 0)
        candidates.push_back({ciso_first_file, &first, out->region.second_start, 0});
    for (const auto& [file, output] : outputs.files)
        if (file != ciso_first_file) candidates.push_back({file, &output.bytes, 0, 0});
    CisoId set_id{};
    for (const Candidate& c : candidates) {
        View view(*c.bytes);
        CisoPartRecord record;
        CisoPartExtent extent;
        const err_t e = ciso_read_part(view, c.start, c.end, &record, &extent);
        // A signed host has a second region start whether a part lies there or not.
        if (e == err::end_of_data && c.start == out->region.second_start && c.end == 0) continue;
        if (e != 0) {
            ADD_FAILURE() << "no part in file " << c.file << " at " << c.start << ": " << e;
            return false;
        }
        // The first part read sets the set identifier that the others must share; the media
        // identifier comes from the caller.
        if (found->empty()) set_id = record.set_id;
        if (!(record.media_id == media_id) || !(record.set_id == set_id)) {
            ADD_FAILURE() << "foreign identifiers in file " << c.file;
            return false;
        }
        // The data length stays 0 until decode has cut the records off the last part.
        found->push_back(
            {{c.file, c.start, record.part_index, record.stream_offset, 0}, c.bytes, extent});
    }
    // Candidates are in file order, with a second region ahead of the siblings, so the stream
    // order has to come from the part indices.
    std::sort(found->begin(), found->end(),
              [](const Found& a, const Found& b) { return a.part.index < b.part.index; });
    // After sorting, index equal to position rules out gaps and duplicates alike: 0, 1, 1 fails at
    // position 2.
    for (size_t i = 0; i < found->size(); ++i) {
        if ((*found)[i].part.index != i) {
            ADD_FAILURE() << "part indices are not 0 to " << found->size() - 1;
            return false;
        }
    }
    return true;
}

bool decode_blocks(const Bytes& stream, u64 tables_start, const u8* media_bytes, Decoded* out) {
    const CisoGeometry& g = out->geometry;
    const CisoMediaRecord& m = out->media;
    HasherPtr hasher = hasher_of(m.hash_kind);
    if (hasher) {
        // The index hash covers everything from the tables to the end of the stream, patch area
        // included, followed by a range of the media record itself.
        const Bytes index_hash =
            digest_of(*hasher, stream.data() + tables_start, out->stream_length - tables_start,
                      media_bytes + CisoMediaRecord::index_hash_covered_at,
                      CisoMediaRecord::index_hash_covered_size);
        if (std::memcmp(index_hash.data(), m.index_hash, index_hash.size()) != 0) {
            ADD_FAILURE() << "index hash";
            return false;
        }
    }
    // One entry more than there are blocks: block i occupies starts[i] to starts[i + 1], and the
    // last entry is the end of the blocks.
    std::vector<u64> starts(g.block_count + 1);
    if (m.compression_method != ciso_method_stored) {
        const u8* sizes = stream.data() + tables_start + g.hash_table_size;
        if (ciso_block_starts(sizes, g, out->stream_length, starts.data()) != 0) {
            ADD_FAILURE() << "block size table";
            return false;
        }
    } else {
        // Whole blocks, but for the last one of a container without hashes, which ends with the
        // image (on the grain).
        for (u64 i = 0; i <= g.block_count; ++i) starts[i] = i * g.block_size;
        // With 2048-byte blocks and an image of 5 * 2048 + 7 bytes, the last 7 bytes take 32, so
        // the blocks end at 10272 instead of 12288.
        if (!hasher)
            starts[g.block_count] = starts[g.block_count - 1] + ciso_round_up(g.last_block_size);
        if (starts[g.block_count] != tables_start) {
            ADD_FAILURE() << "stored blocks do not end at the tables";
            return false;
        }
    }
    DecompressorPtr decoder;
    CisoDecompressor* d = nullptr;
    if (m.compression_method == ciso_method_deflate) {
        EXPECT_EQ(ciso_zip_decompressor_create(&d), 0u);
    } else if (m.compression_method == ciso_method_lzma) {
        EXPECT_EQ(ciso_lzma_decompressor_create(m.lzma_properties, g.block_size, &d), 0u);
    }
    // For stored blocks d is still null, and the empty decoder makes the loop below copy.
    decoder.reset(d);
    // Room for whole blocks, because the decompressor is given a full block even for the last one.
    // The zero fill is also the content of blocks with a stored size of 0.
    out->image.assign(g.block_count * g.block_size, 0);
    for (u64 i = 0; i < g.block_count; ++i) {
        const u8* stored = stream.data() + starts[i];
        const u32 size = u32(starts[i + 1] - starts[i]);
        out->stored_sizes.push_back(size);
        // The hash is of the stored bytes, so it is checked before decompressing. A block with a
        // stored size of 0 is checked as well, against the digest of no bytes.
        if (hasher) {
            const Bytes digest = digest_of(*hasher, stored, size);
            if (std::memcmp(digest.data(), stream.data() + tables_start + i * g.digest_size,
                            g.digest_size) != 0) {
                ADD_FAILURE() << "hash of block " << i;
                return false;
            }
        }
        u8* block = out->image.data() + i * g.block_size;
        // A stored size equal to the block size marks a block kept uncompressed, even in a deflate
        // or LZMA container.
        if (size == g.block_size || !decoder) {
            std::memcpy(block, stored, size);
        } else if (size != 0) {
            const err_t e = decoder->decompress(stored, size, block, g.block_size, nullptr);
            if (e != 0) {
                ADD_FAILURE() << "block " << i << " does not decode: " << e;
                return false;
            }
        }
    }
    // Drops the padding of the last block, so that the image has its exact size before patches are
    // checked against it.
    out->image.resize(g.image_size);
    return true;
}

bool lay_patches(const Bytes& stream, Decoded* out) {
    const CisoGeometry& g = out->geometry;
    // The patch area is the very end of the stream, behind the tables.
    const u8* area = stream.data() + out->stream_length - g.patch_area_size;
    u32 count;
    // The first call, without an array, only validates and counts; the second fills an array of
    // that size.
    if (ciso_list_patches(area, g.patch_area_size, nullptr, 0, &count) != 0) {
        ADD_FAILURE() << "patch area";
        return false;
    }
    std::vector<CisoPatch> patches(count);
    EXPECT_EQ(ciso_list_patches(area, g.patch_area_size, patches.data(), count, &count), 0u);
    // Patches are copied in list order, so where two overlap the later one wins: 174 bytes at
    // 0x808 and then 40 at 0x808 + 160 leave the second patch's bytes in the 14 they share.
    for (const CisoPatch& p : patches) {
        if (p.image_end > g.image_size) {
            ADD_FAILURE() << "patch beyond the image";
            return false;
        }
        std::memcpy(out->image.data() + p.image_start, p.data, p.image_end - p.image_start);
    }
    return true;
}

}  // namespace

bool decode(const MemoryOutputs& outputs, const CisoId& media_id, Decoded* out) {
    *out = {};
    if (outputs.files.count(ciso_first_file) == 0) {
        ADD_FAILURE() << "no first file";
        return false;
    }
    std::vector<Found> found;
    if (!find_parts(outputs, media_id, out, &found)) return false;
    // The media record is looked for in the part with the highest index, which is last only
    // because find_parts sorted them.
    Found& last = found.back();
    View last_view(*last.bytes);
    u8 media_bytes[CisoMediaRecord::size];
    if (!ciso_find_media_record(last_view, last.extent.data_start, last.extent.data_end, media_id,
                                media_bytes, &out->media_end)) {
        ADD_FAILURE() << "no media record in the last part";
        return false;
    }
    if (ciso_walk_extensions(last_view, out->media_end, last.extent.data_end) != 0) {
        ADD_FAILURE() << "extension records";
        return false;
    }
    out->media_record_at = out->media_end - CisoMediaRecord::size;
    // The media record and the extensions behind it are not stream data. This must come before the
    // walk, or they would be counted in the stream length from which the tables are located.
    last.extent.data_end = out->media_record_at;
    CisoStreamWalk walk;
    Bytes stream;
    for (Found& f : found) {
        // Each part's recorded stream offset is checked against the parts before it, so they have
        // to be presented in index order.
        if (walk.present(f.part.stream_offset, f.extent) != 0) {
            ADD_FAILURE() << "part " << f.part.index << " does not continue the stream";
            return false;
        }
        f.part.data_length = f.extent.data_end - f.extent.data_start;
        stream.insert(stream.end(), f.bytes->begin() + f.extent.data_start,
                      f.bytes->begin() + f.extent.data_end);
        out->parts.push_back(f.part);
    }
    out->stream_length = walk.length();
    out->media = ciso_decode_media_record(media_bytes);
    if (ciso_geometry(out->media, &out->geometry) != 0) {
        ADD_FAILURE() << "geometry";
        return false;
    }
    u64 tables_start;
    if (ciso_tables_start(out->geometry, out->stream_length, &tables_start) != 0) {
        ADD_FAILURE() << "tables";
        return false;
    }
    // Patches come second because decode_blocks fills the image they are laid over.
    return decode_blocks(stream, tables_start, media_bytes, out) && lay_patches(stream, out);
}

bool written_exactly_once(const MemoryOutputs& outputs) {
    bool ok = outputs.opened == outputs.files.size() && outputs.closes == outputs.opened;
    EXPECT_EQ(outputs.closes, outputs.opened) << "outputs left open";
    for (const auto& [file, output] : outputs.files) {
        // Sorted by offset in a copy, since the order of writing does not matter here, only the
        // coverage.
        std::vector<std::pair<u64, u64>> writes = output.writes;
        std::sort(writes.begin(), writes.end());
        u64 at = 0;
        for (const auto& [offset, length] : writes) {
            // Each write must begin where the one before ended: after (0, 32) and (32, 64) the
            // next offset must be 96; 64 would overlap and 128 leave a gap.
            if (offset != at) {
                ADD_FAILURE() << "file " << file << ": gap or overlap at " << at;
                return false;
            }
            at += length;
        }
        if (at != output.bytes.size()) {
            ADD_FAILURE() << "file " << file << " not written to its end";
            return false;
        }
    }
    return ok;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// platform.
Bytes random_bytes(size_t size, u32 seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (u8& byte : b) byte = u8(random());
    return b;
}

// Blocks go zero, text, random in turn. A short last block follows the same rule: behind 9 whole
// blocks it is block 9 and zero, behind 2 it is block 2 and random.
u32 zero_run_kind(u64 block) { return u32(block % 3); }

Bytes zero_run_image(size_t size, u32 block_size, u32 seed) {
    static const char text[] = "ISO 9660 volume descriptor set, path table, directory record. ";
    std::mt19937 random(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        switch (zero_run_kind(i / block_size)) {
            case 0:
                break;
            case 1:
                // The i / 4096 term skips one character every 4096 bytes, so the text is not
                // strictly periodic. Of its 62 characters, byte 4095 takes number 3 and byte 4096
                // number 5.
                b[i] = u8(text[(i + i / 4096) % (sizeof text - 1)]);
                break;
            default:
                b[i] = u8(random());
        }
    }
    return b;
}

CisoId test_id(u8 seed) {
    CisoId id;
    // Seeds 1 and 2 give bytes 0x10 to 0x1F and 0x20 to 0x2F, so the media and set identifiers
    // differ and a mix-up of the two is noticed.
    for (u8 i = 0; i < 16; ++i) id.bytes[i] = u8(seed * 16 + i);
    return id;
}

CisoWriteOptions options_with(u8 method, u8 hash_kind, u32 block_size, u32 level) {
    CisoWriteOptions o;
    o.method = method;
    o.hash_kind = hash_kind;
    o.block_size = block_size;
    o.level = level;
    o.media_id = test_id(1);
    o.set_id = test_id(2);
    return o;
}

// Hands back the writer's error unchecked, for tests that expect a failure; round_trip is for
// packs that must succeed.
err_t pack(const CisoWriteOptions& options, const Bytes& image, MemoryOutputs* outputs,
           CisoWriteResult* result) {
    MemoryImage source(image);
    return ciso_write(options, source, *outputs, result);
}

// Outputs passed in must be fresh, as the coverage check looks at everything they hold. The checks
// do not stop at a failure, so one fault may be reported several times.
Decoded round_trip(const CisoWriteOptions& o, const Bytes& image, MemoryOutputs* outputs) {
    MemoryOutputs local;
    MemoryOutputs& files = outputs ? *outputs : local;
    CisoWriteResult result;
    EXPECT_EQ(pack(o, image, &files, &result), 0u);
    EXPECT_TRUE(written_exactly_once(files));
    Decoded d;
    EXPECT_TRUE(decode(files, o.media_id, &d));
    EXPECT_TRUE(d.image == image) << "the image does not read back";
    EXPECT_EQ(result.image_size, image.size());
    EXPECT_EQ(result.block_count, d.geometry.block_count);
    EXPECT_EQ(result.stream_length, d.stream_length);
    EXPECT_EQ(result.part_count, d.parts.size());
    EXPECT_EQ(result.first_file_size, files.first().size());
    return d;
}

}  // namespace ciso_writer_test
