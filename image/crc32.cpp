/*
 * Computes CRC-32 through a kernel picked once, on the first call of crc32, from a list ordered by
 * preference. The table kernel builds its shared 256-entry table on first use.
 */
#include "image/crc32.h"

#include <atomic>

#include "image/cpu_features.h"
#include "image/crc32_kernels.h"

namespace {

constexpr u32 polynomial = 0xEDB88320u;

u32 table[256];
// Set once the table is complete. Concurrent first uses build identical tables.
std::atomic<bool> table_ready;

const u32* crc_table() {
    if (!table_ready.load(std::memory_order_acquire)) {
        for (u32 i = 0; i < 256; ++i) {
            // For i = 128, seven shifts leave 1 and the eighth step yields the polynomial, so
            // table[128] is 0xEDB88320.
            u32 value = i;
            for (int step = 0; step < 8; ++step)
                value = value & 1 ? value >> 1 ^ polynomial : value >> 1;
            table[i] = value;
        }
        // Pairs with the acquire load: a thread that sees true also sees all the entries.
        table_ready.store(true, std::memory_order_release);
    }
    return table;
}

inline u32 table_step(const u32* t, u32 value, u8 byte) {
    return t[(value ^ byte) & 0xFF] ^ value >> 8;
}

bool has_pclmul() { return cpu_features().pclmul && cpu_features().sse41; }

// Order matters: preferred_kernel takes the last supported entry.
constexpr Crc32Kernel kernels[] = {
    {"table", crc32_table_update, cpu_baseline},
    {"pclmul", crc32_pclmul_update, has_pclmul},
};

}  // namespace

u32 crc32_table_update(u32 value, const u8* bytes, size_t length) {
    const u32* t = crc_table();
    for (; length >= 4; length -= 4, bytes += 4) {
        value = table_step(t, value, bytes[0]);
        value = table_step(t, value, bytes[1]);
        value = table_step(t, value, bytes[2]);
        value = table_step(t, value, bytes[3]);
    }
    for (; length > 0; --length) value = table_step(t, value, *bytes++);
    return value;
}

std::span<const Crc32Kernel> crc32_kernels() { return kernels; }

u32 crc32(u32 previous, const void* bytes, u32 length) {
    static const crc32_kernel_fn kernel = preferred_kernel(crc32_kernels()).update;
    // Kernels work on the complement, so a previous of 0 starts the register at 0xFFFFFFFF; zero
    // length returns previous unchanged.
    return ~kernel(~previous, static_cast<const u8*>(bytes), length);
}
