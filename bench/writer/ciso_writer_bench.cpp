// Packing throughput of the container writer: a 256 MiB image of mixed content (in 64 KiB runs:
// text, zeros, random bytes, counters) packed in memory into an output that only counts, with
// each method at the launcher's settings (4 MiB blocks, SHA-256, level 6), on one thread and on
// all of them. The figure is image bytes per second of wall time. The floor: liblzma's and
// zlib's own encoders on the same blocks with the same settings and our SHA-256 over their
// output, on as many threads, without the writer's reading, ordering and writing.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "image/ciso_block_encoder.h"
#include "image/ciso_writer.h"
#include "image/sha256.h"

namespace {

constexpr size_t image_size = 256u << 20;
constexpr u32 block_size = 4u << 20;
constexpr size_t run_size = 65536;

const std::vector<u8>& mixed_image() {
    static const std::vector<u8> bytes = [] {
        static const char text[] =
            "Setup copies the files of the product to the folder you chose. ";
        std::mt19937 random(1);
        std::vector<u8> b(image_size);
        for (size_t i = 0; i < b.size(); ++i) {
            switch (i / run_size % 4) {
                case 0:
                    b[i] = u8(text[(i + i / 4093) % (sizeof text - 1)]);
                    break;
                case 1:
                    break;
                case 2:
                    b[i] = u8(random());
                    break;
                default:
                    b[i] = u8(i / 8);
            }
        }
        return b;
    }();
    return bytes;
}

class Image final : public CisoImageSource {
public:
    err_t size(u64* out) override {
        *out = mixed_image().size();
        return 0;
    }
    err_t read(u64 offset, void* destination, u32 length) override {
        std::memcpy(destination, mixed_image().data() + offset, length);
        return 0;
    }
};

class Counter final : public CisoOutput, public CisoOutputs {
public:
    err_t write(u64, const void* bytes, u32 length) override {
        benchmark::DoNotOptimize(bytes);
        written += length;
        return 0;
    }
    err_t open(u32, CisoOutput** out) override {
        *out = this;
        return 0;
    }
    err_t close(CisoOutput*) override { return 0; }

    u64 written = 0;
};

void pack(benchmark::State& state, u8 method) {
    CisoWriteOptions o;
    o.method = method;
    o.threads = u32(state.range(0));
    Image image;
    mixed_image();
    u64 written = 0;
    for (auto _ : state) {
        Counter out;
        if (ciso_write(o, image, out, nullptr) != 0) state.SkipWithError("ciso_write failed");
        written = out.written;
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(image_size));
    state.counters["ratio"] = double(written) / double(image_size);
}

// One block with liblzma's raw LZMA1 encoder (preset 6, lc 3, lp 0, pb 2, a dictionary of one
// block): the stream's length, 0 when the encoder cannot start.
size_t lzma_block(lzma_stream& stream, const u8* block, std::vector<u8>& out) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = block_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return 0;
    stream.next_in = block;
    stream.avail_in = block_size;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
    }
    return out.size() - stream.avail_out;
}

size_t deflate_block(z_stream& stream, const u8* block, std::vector<u8>& out) {
    deflateReset(&stream);
    stream.next_in = const_cast<u8*>(block);
    stream.avail_in = block_size;
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    return out.size() - stream.avail_out;
}

// Encodes and hashes the blocks from `next` on until there are none left.
void floor_blocks(u8 method, std::atomic<size_t>& next, std::atomic<bool>& failed) {
    const std::vector<u8>& image = mixed_image();
    std::vector<u8> out(block_size * 2);
    lzma_stream lzma = LZMA_STREAM_INIT;
    z_stream zlib{};
    deflateInit2(&zlib, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    u8 digest[sha256_digest_size];
    for (size_t at; (at = next.fetch_add(block_size)) < image.size();) {
        const size_t n = method == ciso_method_lzma ? lzma_block(lzma, image.data() + at, out)
                                                    : deflate_block(zlib, image.data() + at, out);
        if (n == 0) failed = true;
        Sha256 sha;
        sha256_init(sha);
        sha256_update(sha, out.data(), n);
        sha256_finish(sha, digest);
        benchmark::DoNotOptimize(digest);
    }
    lzma_end(&lzma);
    deflateEnd(&zlib);
}

// The same work on std::threads, one block at a time each, without the writer around it.
void floor(benchmark::State& state, u8 method) {
    mixed_image();
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (i64 i = 1; i < state.range(0); ++i)
            threads.emplace_back(floor_blocks, method, std::ref(next), std::ref(failed));
        floor_blocks(method, next, failed);
        for (std::thread& t : threads) t.join();
        if (failed) state.SkipWithError("the encoder failed");
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(image_size));
}

void register_all() {
    const i64 all = i64(std::thread::hardware_concurrency());
    const struct {
        const char* name;
        u8 method;
    } methods[] = {{"lzma", ciso_method_lzma},
                   {"deflate", ciso_method_deflate},
                   {"stored", ciso_method_stored}};
    // One run each on one thread and on all of them.
    const auto add = [all](const std::string& name, void (*run)(benchmark::State&, u8), u8 method) {
        benchmark::RegisterBenchmark(name.c_str(), run, method)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(all)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    };
    for (const auto& m : methods) {
        add(std::string("pack/") + m.name, pack, m.method);
        if (m.method != ciso_method_stored) add(std::string("floor/") + m.name, floor, m.method);
    }
}

const bool registered = (register_all(), true);

}  // namespace

BENCHMARK_MAIN();
