// What the hasher benchmarks share: the message they digest, and the registration of the same
// runs for each: ours, the peer library's, and each kernel this processor supports on its own.
#pragma once

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "base/types.h"

// 4 MiB of bytes that no compressor or branch predictor makes easy.
inline const std::vector<u8>& message() {
    static const std::vector<u8> bytes = [] {
        std::vector<u8> b(4 << 20);
        for (size_t i = 0; i < b.size(); ++i) b[i] = u8(i * 2654435761u >> 24);
        return b;
    }();
    return bytes;
}

using bench_fn = void (*)(benchmark::State&);

// Registers "<family>/ours", "<family>/<peer_name>" and "<family>/kernel/<name>" at each size;
// `kernel` runs with the kernel's entry point (its `Kernel::*entry`).
template <class Kernel, class Entry, class KernelBench>
void register_throughput(const std::string& family, std::span<const size_t> sizes, bench_fn ours,
                         const std::string& peer_name, bench_fn peer,
                         std::span<const Kernel> kernels, Entry Kernel::*entry,
                         KernelBench kernel) {
    for (size_t size : sizes) {
        benchmark::RegisterBenchmark((family + "/ours").c_str(), ours)->Arg(i64(size));
        benchmark::RegisterBenchmark((family + "/" + peer_name).c_str(), peer)->Arg(i64(size));
        for (const Kernel& k : kernels)
            if (k.supported())
                benchmark::RegisterBenchmark((family + "/kernel/" + k.name).c_str(), kernel,
                                             k.*entry)
                    ->Arg(i64(size));
    }
}

inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
