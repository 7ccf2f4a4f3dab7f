// Block hashers of the compact image container: the digest of each stored block and of the
// index tables.
#pragma once

#include "base/errors.h"
#include "base/types.h"

class CisoHasher {
public:
    virtual void destroy() = 0;
    virtual u32 digest_size() = 0;
    virtual void reset() = 0;
    virtual void update(const void* bytes, u32 length) = 0;
    // Writes digest_size() bytes.
    virtual void finish(u8* digest) = 0;

protected:
    ~CisoHasher() = default;
};

// Each stores the new hasher (null on failure) and returns 14 when memory runs out.
err_t ciso_crc32_hasher_create(CisoHasher** out);
err_t ciso_sha256_hasher_create(CisoHasher** out);
