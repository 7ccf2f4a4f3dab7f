// The CRC-32 hasher: finish writes the running CRC as 4 little-endian bytes and leaves it
// unchanged, so it may be read again after more updates.
#include <new>

#include "image/ciso_hasher.h"
#include "image/crc32.h"

namespace {

constexpr u32 crc32_digest_size = 4;

class Crc32Hasher final : public CisoHasher {
public:
    void destroy() override { delete this; }
    u32 digest_size() override { return crc32_digest_size; }
    void reset() override { value = 0; }
    void update(const void* bytes, u32 length) override { value = crc32(value, bytes, length); }
    void finish(u8* digest) override {
        for (u32 i = 0; i < crc32_digest_size; ++i) digest[i] = u8(value >> 8 * i);
    }

private:
    u32 value = 0;
};

}  // namespace

err_t ciso_crc32_hasher_create(CisoHasher** out) {
    *out = new (std::nothrow) Crc32Hasher;
    return *out ? err::success : err::out_of_memory;
}
