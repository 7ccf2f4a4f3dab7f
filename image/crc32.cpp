#include "image/crc32.h"

#include <atomic>

namespace {

constexpr u32 polynomial = 0xEDB88320u;

u32 table[256];
// Set once the table is complete. Concurrent first uses build identical tables.
std::atomic<bool> table_ready;

const u32* crc_table() {
    if (!table_ready.load(std::memory_order_acquire)) {
        for (u32 i = 0; i < 256; ++i) {
            u32 value = i;
            for (int step = 0; step < 8; ++step)
                value = value & 1 ? value >> 1 ^ polynomial : value >> 1;
            table[i] = value;
        }
        table_ready.store(true, std::memory_order_release);
    }
    return table;
}

}  // namespace

u32 crc32(u32 previous, const void* bytes, u32 length) {
    const u32* t = crc_table();
    const auto* p = static_cast<const u8*>(bytes);
    u32 value = ~previous;
    for (u32 i = 0; i < length; ++i) value = t[(value ^ p[i]) & 0xFF] ^ value >> 8;
    return ~value;
}
