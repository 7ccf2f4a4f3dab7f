// The instruction-set extensions the hash kernels choose between at run time. Both targets are
// x86 (x86-64 on the host, i686 on Windows); each kernel that needs an extension is compiled for
// it with a function-level target attribute, so the rest of the build stays baseline.
#pragma once

#include <span>

struct CpuFeatures {
    bool ssse3;
    bool sse41;
    bool pclmul;
    bool avx2;  // AVX2 with the YMM state enabled by the operating system
    bool bmi2;
    bool sha;  // the SHA extensions (SHA-256 rounds and message schedule)
};

// Read once with cpuid; later calls return the same record.
const CpuFeatures& cpu_features();

// What a portable kernel needs.
inline bool cpu_baseline() { return true; }

// The last of `kernels` (each with a `supported` test) that this processor can run; the first
// kernel is the portable one.
template <class Kernel>
const Kernel& preferred_kernel(std::span<const Kernel> kernels) {
    const Kernel* chosen = &kernels[0];
    for (const Kernel& kernel : kernels)
        if (kernel.supported()) chosen = &kernel;
    return *chosen;
}
