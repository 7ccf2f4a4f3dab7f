// CRC-32 throughput: our crc32 (the preferred kernel), each kernel this processor supports on
// its own, and zlib's crc32, on the same buffers: a 4 KiB record-sized run and a 4 MiB block.
#include <zlib.h>

#include "bench/codec/throughput_bench.h"
#include "image/crc32.h"
#include "image/crc32_kernels.h"

namespace {

constexpr size_t sizes[] = {4096, 4 << 20};

void ours(benchmark::State& state) {
    const u32 size = u32(state.range(0));
    const void* bytes = message().data();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes, size));
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void kernel(benchmark::State& state, crc32_kernel_fn update) {
    const size_t size = size_t(state.range(0));
    // The kernel starts from the all-ones CRC register, and no final inversion is applied here;
    // the result is only kept from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(update(~0u, message().data(), size));
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void zlib(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, message().data(), size));
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

}  // namespace

int main(int argc, char** argv) {
    register_throughput("crc32", sizes, ours, "zlib", zlib, crc32_kernels(), &Crc32Kernel::update,
                        kernel);
    return run_benchmarks(argc, argv);
}
