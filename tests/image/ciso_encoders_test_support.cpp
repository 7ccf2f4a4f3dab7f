// The test builder's block encoders: zlib's and liblzma's own.
#include <lzma.h>
#include <zlib.h>

#include "tests/image/ciso_test_builder.h"

namespace ciso_test {

// Window bits of -15 make zlib write a raw stream, without header or checksum. deflateBound sizes
// the buffer for the worst case, so the single Z_FINISH call must reach Z_STREAM_END.
Bytes deflate_raw(const Bytes& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// lc 3, lp 0 and pb 2 give the LZMA properties byte (2 * 5 + 0) * 9 + 3 = 93, or 0x5D.
Bytes lzma_raw(const Bytes& data) { return lzma_raw_with(data, 1, 3, 0, 2); }

Bytes lzma_raw_with(const Bytes& data, u32 preset, u32 lc, u32 lp, u32 pb) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, preset);
    options.lc = lc, options.lp = lp, options.pb = pb;
    // The dictionary spans the whole input; short blocks get liblzma's minimum instead, below
    // which the encoder refuses the options.
    options.dict_size = std::max<u32>(LZMA_DICT_SIZE_MIN, u32(data.size()));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    Bytes out(data.size() + data.size() / 2 + 1024);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(stream.total_out);
    lzma_end(&stream);
    return out;
}

}  // namespace ciso_test
