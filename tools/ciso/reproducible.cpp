#include "tools/ciso/reproducible.h"

#include <cstring>

#include "base/process_facts.h"
#include "image/sha256.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/input_image.h"

namespace {

// 9999-12-31T23:59:59Z, the last second a volume descriptor's date can hold.
constexpr i64 max_epoch = 253402300799;
// Names the derivation, so that a later rule gives other identifiers.
constexpr char derivation_tag[] = "ciso reproducible identifiers 1";

std::optional<std::u16string> environment_value(const char* name) {
    const std::u16string prefix = utf16(name) + u"=";
    for (const char16_t* const* entry = process_environment(); *entry != nullptr; ++entry) {
        const std::u16string_view text(*entry);
        if (text.substr(0, prefix.size()) == prefix)
            return std::u16string(text.substr(prefix.size()));
    }
    return {};
}

void hash_u64(Sha256& sha, u64 value) {
    u8 bytes[8];
    // Least significant byte first, whatever the machine's own order, so the hash does not depend
    // on it.
    for (u32 i = 0; i < 8; ++i) bytes[i] = u8(value >> (8 * i));
    sha256_update(sha, bytes, sizeof bytes);
}

void hash_bytes(Sha256& sha, const u8* bytes, u64 length) {
    // The length goes first so that neighbouring fields cannot run together: "ab" then "c" hashes
    // differently from "a" then "bc".
    hash_u64(sha, length);
    if (length != 0) sha256_update(sha, bytes, size_t(length));
}

// Everything of the options that the container's bytes depend on, but the identifiers and the
// number of threads.
void hash_options(Sha256& sha, const CisoWriteOptions& o) {
    // The order of these fields is part of the derivation: moving, adding or dropping one changes
    // the identifiers of the same input.
    hash_u64(sha, o.method);
    hash_u64(sha, o.level);
    hash_u64(sha, o.block_size);
    hash_u64(sha, o.hash_kind);
    hash_u64(sha, o.part_size);
    hash_u64(sha, u64(o.host));
    hash_u64(sha, o.second_region);
    hash_u64(sha, o.locator);
    hash_bytes(sha, o.stub, o.stub_size);
    hash_u64(sha, o.patch_count);
    for (u32 i = 0; i < o.patch_count; ++i) {
        hash_u64(sha, o.patches[i].image_offset);
        hash_bytes(sha, o.patches[i].data, o.patches[i].length);
    }
    hash_u64(sha, o.extension_count);
    for (u32 i = 0; i < o.extension_count; ++i) {
        hash_u64(sha, o.extensions[i].type);
        hash_bytes(sha, o.extensions[i].body, o.extensions[i].length);
    }
}

}  // namespace

std::optional<i64> reproducible_parse_epoch(const std::u16string& text) {
    // max_epoch has 12 digits, so this limit loses no valid number and keeps the sum below far
    // from overflowing an i64. Longer texts are refused even if they only have leading zeros.
    if (text.empty() || text.size() > 12) return {};
    i64 value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9') return {};
        value = value * 10 + (unit - u'0');
    }
    if (value > max_epoch) return {};
    return value;
}

std::string reproducible_read(const CisoArgs& args, ReproducibleMode* out) {
    *out = {};
    out->on = args.has("reproducible");
    const auto text = environment_value(source_date_epoch_name);
    if (!text || text->empty()) return {};
    out->epoch = reproducible_parse_epoch(*text);
    if (!out->epoch)
        return std::string(source_date_epoch_name) +
               " must be a count of seconds since 1970 (up to the year 9999), not '" + utf8(*text) +
               "'";
    out->on = true;
    return {};
}

err_t reproducible_ids(CisoImageSource& image, CisoWriteOptions* options) {
    u64 size = 0;
    if (err_t e = image.size(&size)) return e;
    Sha256 content;
    sha256_init(content);
    if (err_t e = image_read_whole(image, size, [&content](u64, const u8* bytes, u32 length) {
            sha256_update(content, bytes, length);
            return err::success;
        }))
        return e;
    u8 digest[sha256_digest_size];
    sha256_finish(content, digest);

    Sha256 sha;
    sha256_init(sha);
    // sizeof counts the tag's terminating zero, so that byte is hashed too.
    sha256_update(sha, derivation_tag, sizeof derivation_tag);
    hash_u64(sha, size);
    sha256_update(sha, digest, sizeof digest);
    hash_options(sha, *options);
    // digest can be reused for the result because its first value has already been fed into sha.
    sha256_finish(sha, digest);
    // The two identifiers take up the digest exactly, 16 bytes each of SHA-256's 32.
    static_assert(2 * sizeof(CisoId) == sha256_digest_size);
    std::memcpy(options->media_id.bytes, digest, sizeof(CisoId));
    std::memcpy(options->set_id.bytes, digest + sizeof(CisoId), sizeof(CisoId));
    return err::success;
}
