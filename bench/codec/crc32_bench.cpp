// CRC-32 throughput: our crc32 (the preferred kernel), each kernel this processor supports on
// its own, and zlib's crc32, on the same buffers: a 4 KiB record-sized run and a 4 MiB block.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "image/crc32.h"
#include "image/crc32_kernels.h"

namespace {

constexpr size_t sizes[] = {4096, 4 << 20};

// Built once and shared by the benchmarks, which read a prefix of it. It must stay at least as
// long as the largest entry of `sizes`.
const std::vector<u8>& message() {
    static const std::vector<u8> bytes = [] {
        std::vector<u8> b(4 << 20);
        // Takes bits 24 to 31 of the product, so the contents are the same on each run: 0x00,
        // 0x9E, 0x3C and so on.
        for (size_t i = 0; i < b.size(); ++i) b[i] = u8(i * 2654435761u >> 24);
        return b;
    }();
    return bytes;
}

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

// Both sizes share a name, and the library appends the argument to tell them apart. Unsupported
// kernels are left out, because running one could stop the program on an illegal instruction.
void register_all() {
    for (size_t size : sizes) {
        benchmark::RegisterBenchmark("crc32/ours", ours)->Arg(i64(size));
        benchmark::RegisterBenchmark("crc32/zlib", zlib)->Arg(i64(size));
        for (const Crc32Kernel& k : crc32_kernels())
            if (k.supported())
                benchmark::RegisterBenchmark(("crc32/kernel/" + std::string(k.name)).c_str(),
                                             kernel, k.update)
                    ->Arg(i64(size));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration must come before the run, which covers only benchmarks already registered.
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
