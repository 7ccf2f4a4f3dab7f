// The instruction-set extensions the hash kernels choose between at run time. Both targets are
// x86 (x86-64 on the host, i686 on Windows); each kernel that needs an extension is compiled for
// it with a function-level target attribute, so the rest of the build stays baseline.
#pragma once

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
