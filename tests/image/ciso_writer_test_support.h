// Memory images and outputs for the container writer's tests, and a decoder that reads a
// written container back through the format layer's own checks (host placement, records,
// geometry, tables, patches, extension walk, stream continuity) and the block decompressors and
// hashers, independently of the writer's code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "image/ciso_geometry.h"
#include "image/ciso_writer.h"
#include "image/host_placement.h"

namespace ciso_writer_test {

using Bytes = std::vector<u8>;

// An image in memory; `failure` (when set) is what reads at or beyond `failure_at` return.
class MemoryImage final : public CisoImageSource {
public:
    explicit MemoryImage(Bytes content) : bytes(std::move(content)) {}
    err_t size(u64* out) override;
    err_t read(u64 offset, void* destination, u32 length) override;

    Bytes bytes;
    err_t failure = 0;
    u64 failure_at = 0;
};

// One output file in memory. It records every write, so a test can check that each byte was
// written exactly once.
class MemoryOutput final : public CisoOutput {
public:
    err_t write(u64 offset, const void* bytes, u32 length) override;

    Bytes bytes;
    std::vector<std::pair<u64, u64>> writes;  // offset, length
    bool closed = false;
    // After this many bytes written to this output, writes fail with `failure`.
    u64 budget = ~u64(0);
    err_t failure = 0;
};

// The files of a container in memory: ciso_first_file and the siblings by part index.
class MemoryOutputs final : public CisoOutputs {
public:
    err_t open(u32 file, CisoOutput** out) override;
    err_t close(CisoOutput* out) override;

    std::map<u32, MemoryOutput> files;
    u32 opened = 0;
    u32 closes = 0;
    // Opening the file with this number fails with `open_failure`.
    u32 failing_file = 0xFFFFFFFEu;
    err_t open_failure = 0;
    // Every output fails after this many bytes with `write_failure`.
    u64 write_budget = ~u64(0);
    err_t write_failure = 0;
    err_t close_failure = 0;

    const Bytes& first() const { return files.at(ciso_first_file).bytes; }
};

// One part as the decoder found it.
struct DecodedPart {
    u32 file;       // ciso_first_file or the sibling's number
    u64 record_at;  // the part record's file offset
    u32 index;
    u64 stream_offset;
    u64 data_length;
};

struct Decoded {
    CisoHostRegion region;           // of the first file ({0, 0, 0} for a plain part file)
    std::vector<DecodedPart> parts;  // in part-index order
    CisoMediaRecord media;
    CisoGeometry geometry;
    u64 media_record_at;  // file offset in the part that holds it
    u64 media_end;
    u64 stream_length;
    std::vector<u32> stored_sizes;  // per block
    Bytes image;                    // decoded, patches laid over
};

// Reads the container back; true when every check passed (failures are reported as test
// failures with what went wrong).
bool decode(const MemoryOutputs& outputs, const CisoId& media_id, Decoded* out);

// Every byte of each output written exactly once, and each output opened and closed once.
bool written_exactly_once(const MemoryOutputs& outputs);

// Image content: random bytes (incompressible), or blocks in turn all zero, text-like and
// random, so a container holds empty, compressed and raw blocks.
Bytes random_bytes(size_t size, u32 seed);
Bytes zero_run_image(size_t size, u32 block_size, u32 seed);
// What a block of zero_run_image holds: 0 zero, 1 text, 2 random.
u32 zero_run_kind(u64 block);

CisoId test_id(u8 seed);
// A method, hash kind and block size at the given level, with test_id(1) and test_id(2) as
// media and set identifiers.
CisoWriteOptions options_with(u8 method, u8 hash_kind, u32 block_size, u32 level = 1);

// Packs `image` into memory with `options`; the writer's result.
err_t pack(const CisoWriteOptions& options, const Bytes& image, MemoryOutputs* outputs,
           CisoWriteResult* result = nullptr);

// Packs into `outputs` (or a local set), checks that every byte was written once and that the
// result matches what the decoder finds, and decodes; the image must read back.
Decoded round_trip(const CisoWriteOptions& options, const Bytes& image,
                   MemoryOutputs* outputs = nullptr);

}  // namespace ciso_writer_test
