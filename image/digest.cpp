/*
 * Creates digest objects by looking up the identifier text in a table of factories; the caller
 * owns the result and ends it with release.
 */
#include "image/digest.h"

#include <cstring>
#include <new>

#include "image/sha256.h"

namespace {

class Sha256Digest final : public DigestObject {
public:
    Sha256Digest() { sha256_init(sha); }
    // The base destructor is protected and not virtual, so deletion has to happen here, where the
    // full type is known.
    void release() override { delete this; }
    u32 digest_size() override { return sha256_digest_size; }
    void reset() override { sha256_init(sha); }
    void update(const void* bytes, u32 length) override { sha256_update(sha, bytes, length); }
    void finish(u8* digest) override { sha256_finish(sha, digest); }

private:
    Sha256 sha;
};

struct Algorithm {
    const char* oid;
    DigestObject* (*create)();
};

constexpr Algorithm algorithms[] = {
    {sha256_oid, []() -> DigestObject* { return new (std::nothrow) Sha256Digest; }},
};

}  // namespace

err_t digest_create(const char* oid, DigestObject** out) {
    *out = nullptr;
    for (const Algorithm& algorithm : algorithms) {
        if (std::strcmp(oid, algorithm.oid) != 0) continue;
        *out = algorithm.create();
        // A null from the nothrow new becomes out_of_memory; an unmatched identifier leaves *out
        // null.
        return *out ? err::success : err::out_of_memory;
    }
    return err::invalid_parameter;
}
