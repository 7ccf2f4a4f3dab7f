/*
 * Probes the processor with cpuid on the first call of cpu_features and keeps the flags in a
 * function-local static, whose initialisation C++ makes thread-safe.
 */
#include "image/cpu_features.h"

#include <cpuid.h>
#include <immintrin.h>

#include "base/types.h"

namespace {

// cpuid leaf 1, ecx
constexpr u32 leaf1_ssse3 = 1u << 9;
constexpr u32 leaf1_sse41 = 1u << 19;
constexpr u32 leaf1_pclmul = 1u << 1;
constexpr u32 leaf1_osxsave = 1u << 27;
constexpr u32 leaf1_avx = 1u << 28;
// cpuid leaf 7 sub-leaf 0, ebx
constexpr u32 leaf7_avx2 = 1u << 5;
constexpr u32 leaf7_bmi2 = 1u << 8;
constexpr u32 leaf7_sha = 1u << 29;
// XCR0: the operating system saves the XMM and YMM registers on context switches.
constexpr u64 xcr0_xmm_ymm = 0x6;

[[gnu::target("xsave")]] u64 read_xcr0() { return _xgetbv(0); }

CpuFeatures read_features() {
    CpuFeatures features{};
    u32 eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    features.ssse3 = ecx & leaf1_ssse3;
    features.sse41 = ecx & leaf1_sse41;
    features.pclmul = ecx & leaf1_pclmul;
    // Tests OSXSAVE first because xgetbv faults without it. Both state bits must be set: an XCR0
    // of 0x3 masks to 0x2, not 0x6, so AVX2 stays off.
    const bool ymm_usable =
        (ecx & leaf1_osxsave) && (ecx & leaf1_avx) && (read_xcr0() & xcr0_xmm_ymm) == xcr0_xmm_ymm;
    // Overwrites ecx, so the leaf 1 tests come before it; without leaf 7 the remaining flags stay
    // false.
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
    features.avx2 = ymm_usable && (ebx & leaf7_avx2);
    features.bmi2 = ebx & leaf7_bmi2;
    features.sha = ebx & leaf7_sha;
    return features;
}

}  // namespace

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = read_features();
    return features;
}
