// The CRC-32 kernels behind crc32(). A kernel works on the register value, i.e. the complement
// of the chainable CRC, and handles any length. The table kernel is the portable path; faster
// kernels are used when the processor has the instructions they need.
#pragma once

#include <cstddef>
#include <span>

#include "base/types.h"

using crc32_kernel_fn = u32 (*)(u32 value, const u8* bytes, size_t length);

struct Crc32Kernel {
    const char* name;
    crc32_kernel_fn update;
    bool (*supported)();
};

// Every kernel built in, the portable one first and the preferred one last.
std::span<const Crc32Kernel> crc32_kernels();

u32 crc32_table_update(u32 value, const u8* bytes, size_t length);
// Carry-less multiplication folding (PCLMULQDQ with SSE4.1).
u32 crc32_pclmul_update(u32 value, const u8* bytes, size_t length);
