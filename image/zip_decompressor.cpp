// Deflate blocks: one zlib inflate stream for raw deflate (no header, no checksum), reset for
// every block and run in a single call that must reach the stream's end.
#include <zlib.h>

#include <new>

#include "image/ciso_decompressor.h"

namespace {

// Negative window bits select raw deflate with a 32 KiB window.
constexpr int raw_deflate_window_bits = -15;
// Any zlib with raw inflate serves; its version check only compares the major number.
constexpr char zlib_version_expected[] = "1.2.3";

voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    size_t bytes;
    if (__builtin_mul_overflow(size_t(items), size_t(size), &bytes)) return Z_NULL;
    return new (std::nothrow) u8[bytes];
}

void zlib_free(voidpf, voidpf address) { delete[] static_cast<u8*>(address); }

class CisoZipDecompressor final : public CisoDecompressor {
public:
    // False when the inflate stream could not be set up (out of memory).
    bool init() {
        stream.zalloc = zlib_alloc;
        stream.zfree = zlib_free;
        stream.opaque = Z_NULL;
        ready = inflateInit2_(&stream, raw_deflate_window_bits, zlib_version_expected,
                              int(sizeof stream)) == Z_OK;
        return ready;
    }

    ~CisoZipDecompressor() {
        if (ready) inflateEnd(&stream);
    }

    void destroy() override { delete this; }

    err_t decompress(const void* source, u32 source_length, void* destination,
                     u32 destination_length, u32* produced) override {
        if (produced) *produced = 0;
        inflateReset(&stream);
        // zlib only reads its input; its header leaves next_in non-const.
        stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(source));
        stream.avail_in = source_length;
        stream.next_out = static_cast<Bytef*>(destination);
        stream.avail_out = destination_length;
        const int result = inflate(&stream, Z_FINISH);
        if (result == Z_OK || result == Z_BUF_ERROR) return err::output_full;
        if (result != Z_STREAM_END) return err::bad_format;
        const u32 written = destination_length - stream.avail_out;
        if (produced) {
            *produced = written;
        } else if (written != destination_length) {
            return err::end_of_data;
        }
        return err::success;
    }

private:
    z_stream stream{};
    bool ready = false;
};

}  // namespace

err_t ciso_zip_decompressor_create(CisoDecompressor** out) {
    *out = nullptr;
    auto* decompressor = new (std::nothrow) CisoZipDecompressor;
    if (!decompressor) return err::out_of_memory;
    if (!decompressor->init()) {
        decompressor->destroy();
        return err::out_of_memory;
    }
    *out = decompressor;
    return err::success;
}
