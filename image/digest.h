// Digest objects: running message digests created by the object identifier of their algorithm,
// in dotted decimal form.
#pragma once

#include "base/errors.h"
#include "base/types.h"

inline constexpr char sha256_oid[] = "2.16.840.1.101.3.4.2.1";

class DigestObject {
public:
    virtual void release() = 0;
    virtual u32 digest_size() = 0;
    virtual void reset() = 0;
    virtual void update(const void* bytes, u32 length) = 0;
    // Writes digest_size() bytes; reset before the next message.
    virtual void finish(u8* digest) = 0;

protected:
    ~DigestObject() = default;
};

// A new, reset digest object: 87 for an unknown identifier, 14 when memory runs out.
err_t digest_create(const char* oid, DigestObject** out);
