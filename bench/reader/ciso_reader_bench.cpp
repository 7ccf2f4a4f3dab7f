// Sequential reads of a 1 GiB image of mixed content (64 KiB runs in turn of text, zeros,
// random bytes and a counter, so every 4 MiB block holds all four) through the container reader,
// against the floor: the same file's blocks read with pread, checked with our SHA-256 against
// the hash table, and decoded by liblzma's raw LZMA1 decoder or zlib's raw inflate, one thread,
// without the reader. Times are wall times, as the reader decodes ahead on workers. The
// containers (4 MiB blocks, SHA-256, level 6) are written once into the build folder and reused
// while they read back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/ciso_geometry.h"
#include "image/ciso_records.h"
#include "image/ciso_writer.h"
#include "image/ciso_writer_files.h"
#include "image/reader_registry.h"
#include "image/sha256.h"

namespace {

constexpr u64 image_size = u64(1) << 30;
constexpr u32 block_size = 4u << 20;
constexpr u32 read_size = 4u << 20;
constexpr u64 run_size = 65536;
constexpr u32 writer_threads = 8;  // the machine is shared: half of it

// The image byte at `offset`, computed so that the 1 GiB image never has to be held.
u8 mixed_byte(u64 offset) {
    static const char text[] = "Setup copies the files of the product to the folder you chose. ";
    switch (offset / run_size % 4) {
        case 0:
            return u8(text[(offset + offset / 4093) % (sizeof text - 1)]);
        case 1:
            return 0;
        case 2: {
            u64 x = (offset / 8 + 1) * 0x9E3779B97F4A7C15u;  // splitmix64
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
            return u8((x ^ (x >> 31)) >> (offset % 8 * 8));
        }
        default:
            return u8(offset / 8);
    }
}

class MixedImage final : public CisoImageSource {
public:
    err_t size(u64* out) override {
        *out = image_size;
        return 0;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        u8* d = static_cast<u8*>(destination);
        for (u32 i = 0; i < length; ++i) d[i] = mixed_byte(offset + i);
        return 0;
    }
};

struct ReaderDeleter {
    void operator()(IsoReader* reader) const { reader->destroy(); }
};
using ReaderPtr = std::unique_ptr<IsoReader, ReaderDeleter>;

// Through the registry, as the launcher opens its media.
err_t open_reader(const std::filesystem::path& path, ReaderPtr* out) {
    IsoReader* reader = nullptr;
    if (err_t e = iso_open_image(&reader, path.u16string().c_str(), handle_invalid, nullptr, 0))
        return e;
    out->reset(reader);
    return reader->open(nullptr);
}

// The container opens with the image's size and its first and last blocks read back.
bool holds_the_image(const std::filesystem::path& path) {
    ReaderPtr reader;
    if (!std::filesystem::exists(path) || open_reader(path, &reader) != 0 ||
        reader->size() != image_size)
        return false;
    std::vector<u8> got(block_size), want(block_size);
    MixedImage image;
    for (const u64 at : {u64(0), image_size - block_size}) {
        image.read(at, want.data(), block_size);
        if (reader->read(at, got.data(), block_size) != 0 || got != want) return false;
    }
    return true;
}

// The container of `method`, written when it is not there yet: its path, empty on failure.
std::filesystem::path container(u8 method) {
    const std::filesystem::path path =
        std::filesystem::path(KV_BENCH_DATA_DIR) /
        (method == ciso_method_lzma ? "mixed-1g-lzma.ciso" : "mixed-1g-deflate.ciso");
    if (holds_the_image(path)) return path;
    std::fprintf(stderr, "writing %s\n", path.c_str());
    CisoWriteOptions o;
    o.method = method;
    o.block_size = block_size;
    o.hash_kind = ciso_hash_sha256;
    o.media_id.bytes[0] = 1;
    o.set_id.bytes[0] = 2;
    o.threads = writer_threads;
    const std::filesystem::path partial = path.string() + ".partial";
    const std::u16string partial_name = partial.u16string();
    MixedImage image;
    bool written;
    {
        CisoFileOutputs files(partial_name.c_str());
        written = ciso_write(o, image, files, nullptr) == 0;
    }
    std::error_code error;
    if (!written || (std::filesystem::rename(partial, path, error), error)) return {};
    return holds_the_image(path) ? path : std::filesystem::path();
}

// What the floor needs to know of a plain single-part container: where each block's stored
// bytes lie and their digests. Taken from the file with the format layer's checks.
struct BlockMap {
    std::vector<u64> starts;  // stream offsets, then the blocks' end
    std::vector<u8> hashes;
};

constexpr u64 stream_at = CisoPartRecord::size;  // a plain part file's data starts here

bool read_at(int fd, u64 offset, void* destination, size_t length) {
    return pread(fd, destination, length, off_t(offset)) == ssize_t(length);
}

bool map_blocks(const std::filesystem::path& path, BlockMap* map) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    u8 record[CisoMediaRecord::size];
    const u64 file_size = std::filesystem::file_size(path);
    const u64 stream_length = file_size - stream_at - sizeof record;
    CisoGeometry g;
    u64 tables = 0;
    bool ok = read_at(fd, file_size - sizeof record, record, sizeof record) &&
              ciso_geometry(ciso_decode_media_record(record), &g) == 0 &&
              ciso_tables_start(g, stream_length, &tables) == 0;
    std::vector<u8> sizes(g.block_size_table_size);
    map->hashes.resize(g.hash_table_size);
    map->starts.resize(g.block_count + 1);
    ok = ok && read_at(fd, stream_at + tables, map->hashes.data(), map->hashes.size()) &&
         read_at(fd, stream_at + tables + g.hash_table_size, sizes.data(), sizes.size()) &&
         ciso_block_starts(sizes.data(), g, stream_length, map->starts.data()) == 0;
    close(fd);
    return ok;
}

void read_through_reader(benchmark::State& state, u8 method) {
    const std::filesystem::path path = container(method);
    if (path.empty()) return state.SkipWithError("the container cannot be written");
    std::vector<u8> buffer(read_size);
    for (auto _ : state) {
        ReaderPtr reader;
        if (open_reader(path, &reader) != 0) return state.SkipWithError("open failed");
        for (u64 at = 0; at < image_size; at += read_size) {
            if (reader->read(at, buffer.data(), u32(std::min<u64>(read_size, image_size - at))))
                return state.SkipWithError("read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(image_size));
}

// One stored block decoded into exactly `block_size` bytes: true on success.
class FloorDecoder {
public:
    explicit FloorDecoder(u8 method) : method_(method) {
        inflateInit2(&zlib_, -15);
        lzma_lzma_preset(&options_, 6);  // lc 3, lp 0, pb 2: properties 0x5D
        options_.dict_size = block_size;
        options_.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options_.ext_size_low = block_size;
        options_.ext_size_high = 0;
    }
    ~FloorDecoder() {
        inflateEnd(&zlib_);
        lzma_end(&lzma_);
    }
    FloorDecoder(const FloorDecoder&) = delete;
    FloorDecoder& operator=(const FloorDecoder&) = delete;

    bool decode(const u8* source, u32 length, u8* destination) {
        if (method_ == ciso_method_deflate) {
            inflateReset(&zlib_);
            zlib_.next_in = const_cast<u8*>(source);
            zlib_.avail_in = length;
            zlib_.next_out = destination;
            zlib_.avail_out = block_size;
            return inflate(&zlib_, Z_FINISH) == Z_STREAM_END && zlib_.avail_out == 0;
        }
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options_},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_raw_decoder(&lzma_, filters) != LZMA_OK) return false;
        lzma_.next_in = source;
        lzma_.avail_in = length;
        lzma_.next_out = destination;
        lzma_.avail_out = block_size;
        return lzma_code(&lzma_, LZMA_FINISH) == LZMA_STREAM_END && lzma_.avail_out == 0;
    }

private:
    u8 method_;
    z_stream zlib_{};
    lzma_stream lzma_ = LZMA_STREAM_INIT;
    lzma_options_lzma options_{};
};

bool floor_block(int fd, const BlockMap& map, u64 block, FloorDecoder& decoder, u8* stored,
                 u8* out) {
    const u64 start = map.starts[block];
    const u32 n = u32(map.starts[block + 1] - start);
    if (n == 0) {
        std::memset(out, 0, block_size);
        return true;
    }
    u8* target = n == block_size ? out : stored;
    if (!read_at(fd, stream_at + start, target, n)) return false;
    Sha256 sha;
    u8 digest[sha256_digest_size];
    sha256_init(sha);
    sha256_update(sha, target, n);
    sha256_finish(sha, digest);
    if (std::memcmp(digest, map.hashes.data() + block * sizeof digest, sizeof digest) != 0)
        return false;
    return target == out || decoder.decode(stored, n, out);
}

void floor(benchmark::State& state, u8 method) {
    const std::filesystem::path path = container(method);
    BlockMap map;
    if (path.empty() || !map_blocks(path, &map))
        return state.SkipWithError("the container cannot be written or mapped");
    std::vector<u8> stored(block_size), out(block_size);
    FloorDecoder decoder(method);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return state.SkipWithError("open failed");
        for (u64 block = 0; block + 1 < map.starts.size(); ++block) {
            if (!floor_block(fd, map, block, decoder, stored.data(), out.data())) {
                close(fd);
                return state.SkipWithError("a block failed");
            }
            benchmark::DoNotOptimize(out.data());
        }
        close(fd);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(image_size));
}

void register_all() {
    const struct {
        const char* name;
        u8 method;
    } methods[] = {{"lzma", ciso_method_lzma}, {"deflate", ciso_method_deflate}};
    for (const auto& m : methods) {
        benchmark::RegisterBenchmark((std::string("read/") + m.name + "/reader").c_str(),
                                     read_through_reader, m.method)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();  // the read-ahead decodes on workers: the caller's CPU time is not it
        benchmark::RegisterBenchmark((std::string("read/") + m.name + "/floor").c_str(), floor,
                                     m.method)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
}

const bool registered = (register_all(), true);

}  // namespace

BENCHMARK_MAIN();
