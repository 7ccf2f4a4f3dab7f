// Block encoding: zlib's raw deflate (window bits -15, no header or checksum) or liblzma's raw
// LZMA1 encoder, which ends its stream with an end marker; a reader decodes either with a known
// output of one block. The output buffer is one grain short of the block, so a stream that
// does not fit there would not be smaller than the block once padded: the block is then kept
// raw, and the encoder gives up as soon as its output is full instead of finishing the stream.
//
// Both encoders keep their state across blocks (deflateReset; liblzma re-initialised with the
// same filter, which keeps its memory) and depend on nothing but the block, so every block
// encodes to the same bytes on whichever thread and after whichever other block.
#include "image/ciso_block_encoder.h"

#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <new>

#include "base/owner.h"
#include "image/ciso_geometry.h"
#include "image/ciso_writer.h"

namespace {

constexpr int raw_deflate_window_bits = -15;
constexpr int deflate_memory_level = 8;

// From level 6 (the default) up, the match finder looks further than liblzma's presets do:
// matches up to 128 bytes are taken as found, and 128 candidates are tried. On 4 MiB blocks of
// real trees that saves 0.1 to 0.15 % at about a tenth more encoding time.
constexpr u32 thorough_level = 6;
constexpr u32 thorough_nice_len = 128;
constexpr u32 thorough_depth = 128;

// zlib and liblzma allocate through new (std::nothrow), like the rest of the writer.
void* allocate_bytes(size_t count, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    return new (std::nothrow) u8[bytes];
}
void free_bytes(void* address) { delete[] static_cast<u8*>(address); }

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return allocate_bytes(items, size); }
void zlib_free(voidpf, voidpf address) { free_bytes(address); }
void* lzma_alloc(void*, size_t count, size_t size) { return allocate_bytes(count, size); }
void lzma_free(void*, void* address) { free_bytes(address); }
const lzma_allocator lzma_allocator_new = {lzma_alloc, lzma_free, nullptr};

bool all_zero(const u8* bytes, u32 size) {
    return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0;
}

// One compression method. compress writes a complete stream of at most `limit` bytes and
// reports its length, or reports 0 when the stream does not fit.
class Compressor {
public:
    virtual ~Compressor() = default;
    virtual err_t compress(const u8* block, u32 size, u8* out, u32 limit, u32* produced) = 0;
};

class DeflateCompressor final : public Compressor {
public:
    ~DeflateCompressor() override {
        if (ready) deflateEnd(&stream);
    }

    err_t init(u32 level) {
        stream.zalloc = zlib_alloc;
        stream.zfree = zlib_free;
        const int result = deflateInit2(&stream, int(level), Z_DEFLATED, raw_deflate_window_bits,
                                        deflate_memory_level, Z_DEFAULT_STRATEGY);
        ready = result == Z_OK;
        return ready                   ? err::success
               : result == Z_MEM_ERROR ? err::out_of_memory
                                       : err::invalid_parameter;
    }

    err_t compress(const u8* block, u32 size, u8* out, u32 limit, u32* produced) override {
        *produced = 0;
        if (deflateReset(&stream) != Z_OK) return err::general_failure;
        // zlib only reads its input; its header leaves next_in non-const.
        stream.next_in = const_cast<Bytef*>(block);
        stream.avail_in = size;
        stream.next_out = out;
        stream.avail_out = limit;
        const int result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) {
            *produced = u32(stream.total_out);
            return err::success;
        }
        // The output is full before the stream ends.
        return result == Z_OK || result == Z_BUF_ERROR ? err::success : err::general_failure;
    }

private:
    z_stream stream{};
    bool ready = false;
};

err_t lzma_error(lzma_ret result) {
    return result == LZMA_MEM_ERROR ? err::out_of_memory : err::general_failure;
}

class LzmaCompressor final : public Compressor {
public:
    ~LzmaCompressor() override { lzma_end(&stream); }

    err_t init(u32 level, u32 block_size) {
        if (lzma_lzma_preset(&options, level)) return err::invalid_parameter;
        options.lc = ciso_lzma_lc;
        options.lp = ciso_lzma_lp;
        options.pb = ciso_lzma_pb;
        if (level >= thorough_level) {
            options.nice_len = thorough_nice_len;
            options.depth = thorough_depth;
        }
        // Nothing refers further back than the block is long; the reader's dictionary is one
        // block, so a smaller preset dictionary is kept as it is.
        const u32 reach = block_size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : block_size;
        if (options.dict_size > reach) options.dict_size = reach;
        stream.allocator = &lzma_allocator_new;
        return start();  // allocates the state now, so a lack of memory shows at creation
    }

    err_t compress(const u8* block, u32 size, u8* out, u32 limit, u32* produced) override {
        *produced = 0;
        if (err_t e = start()) return e;
        stream.next_in = block;
        stream.avail_in = size;
        stream.next_out = out;
        stream.avail_out = limit;
        lzma_ret result;
        do result = lzma_code(&stream, LZMA_FINISH);
        while (result == LZMA_OK && stream.avail_out != 0);
        if (result == LZMA_STREAM_END) {
            *produced = limit - u32(stream.avail_out);
            return err::success;
        }
        return result == LZMA_OK || result == LZMA_BUF_ERROR ? err::success : lzma_error(result);
    }

private:
    err_t start() {
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret result = lzma_raw_encoder(&stream, filters);
        return result == LZMA_OK ? err::success : lzma_error(result);
    }

    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_options_lzma options{};
};

err_t compressor_create(const CisoBlockEncoding& e, Compressor** out) {
    *out = nullptr;
    if (e.method == ciso_method_stored) return err::success;
    if (e.method == ciso_method_deflate) {
        auto* deflate = new (std::nothrow) DeflateCompressor;
        if (!deflate) return err::out_of_memory;
        *out = deflate;
        return deflate->init(e.level);
    }
    auto* lzma = new (std::nothrow) LzmaCompressor;
    if (!lzma) return err::out_of_memory;
    *out = lzma;
    return lzma->init(e.level, e.block_size);
}

class BlockEncoder final : public CisoBlockEncoder {
public:
    explicit BlockEncoder(u32 size) : block_size(size) {}

    err_t init(const CisoBlockEncoding& e) {
        if (err_t error = compressor_create(e, compressor.out())) return error;
        return ciso_block_hasher_create(e.hash_kind, hasher.out());
    }

    void destroy() override { delete this; }

    err_t encode(const u8* block, u8* scratch, CisoStoredBlock* out) override {
        *out = {block, block_size, {}};
        if (compressor) {
            if (all_zero(block, block_size)) {
                out->size = 0;
            } else {
                u32 produced;
                if (err_t e = compressor->compress(block, block_size, scratch,
                                                   block_size - ciso_grain, &produced))
                    return e;
                if (produced != 0) {
                    const u32 padded = u32(ciso_round_up(produced));
                    std::memset(scratch + produced, 0, padded - produced);
                    *out = {scratch, padded, {}};
                }
            }
        }
        if (hasher) {
            hasher->reset();
            hasher->update(out->bytes, out->size);
            hasher->finish(out->digest);
        }
        return err::success;
    }

private:
    u32 block_size;
    unique_t<Compressor> compressor;
    destroyed_t<CisoHasher> hasher;
};

}  // namespace

bool ciso_block_encoding_valid(const CisoBlockEncoding& e) {
    return (e.method == ciso_method_stored || e.method == ciso_method_deflate ||
            e.method == ciso_method_lzma) &&
           e.level <= ciso_max_level && e.block_size % ciso_grain == 0 &&
           e.block_size >= ciso_min_block_size && e.block_size <= ciso_max_block_size &&
           e.hash_kind <= ciso_hash_sha256;
}

err_t ciso_block_hasher_create(u8 hash_kind, CisoHasher** out) {
    *out = nullptr;
    switch (hash_kind) {
        case ciso_hash_crc32:
            return ciso_crc32_hasher_create(out);
        case ciso_hash_sha256:
            return ciso_sha256_hasher_create(out);
        default:
            return err::success;
    }
}

err_t ciso_block_encoder_create(const CisoBlockEncoding& encoding, CisoBlockEncoder** out) {
    *out = nullptr;
    if (!ciso_block_encoding_valid(encoding)) return err::invalid_parameter;
    destroyed_t<BlockEncoder> encoder(new (std::nothrow) BlockEncoder(encoding.block_size));
    if (!encoder) return err::out_of_memory;
    if (err_t e = encoder->init(encoding)) return e;
    *out = encoder.release();
    return err::success;
}
