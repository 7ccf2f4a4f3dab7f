// The SHA-256 hasher over the digest object registered for the algorithm's identifier.
#include <new>

#include "image/ciso_hasher.h"
#include "image/digest.h"

namespace {

// Forwards each call to a digest object, which it owns from construction until its destructor
// releases it. destroy deletes the hasher, so it must have been allocated with new.
class Sha256Hasher final : public CisoHasher {
public:
    explicit Sha256Hasher(DigestObject* digest_object) : digest(digest_object) {}
    ~Sha256Hasher() { digest->release(); }
    void destroy() override { delete this; }
    u32 digest_size() override { return digest->digest_size(); }
    void reset() override { digest->reset(); }
    void update(const void* bytes, u32 length) override { digest->update(bytes, length); }
    void finish(u8* out) override { digest->finish(out); }

private:
    DigestObject* digest;
};

}  // namespace

err_t ciso_sha256_hasher_create(CisoHasher** out) {
    *out = nullptr;
    DigestObject* digest;
    // A failed lookup or creation is returned unchanged, with *out already null.
    if (const err_t error = digest_create(sha256_oid, &digest)) return error;
    *out = new (std::nothrow) Sha256Hasher(digest);
    if (*out) return err::success;
    // The allocation failed, so no hasher took over the digest object and it is released here.
    digest->release();
    return err::out_of_memory;
}
