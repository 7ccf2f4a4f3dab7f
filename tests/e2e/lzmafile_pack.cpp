// lzmafile-pack INPUT OUTPUT: writes INPUT as an "lzmafile" resource body: the 13-byte LZMA
// header (properties byte, u32 dictionary size, u64 unpacked size, little-endian) and the raw
// LZMA stream from liblzma's raw encoder. A host tool of the build, for the e2e launchers.
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t preset = 6;
constexpr size_t header_size = 13;

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool pack(const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, preset)) return false;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return false;

    put_le(output, options.lc + 9 * (options.lp + 5 * options.pb), 1);
    put_le(output, options.dict_size, 4);
    put_le(output, input.size(), 8);
    // The stream is far smaller than this for any script; the loop grows it when it is not.
    output.resize(header_size + input.size() + input.size() / 2 + 4096);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data() + header_size;
    stream.avail_out = output.size() - header_size;
    lzma_ret result;
    while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK) {
        const size_t used = output.size() - stream.avail_out;
        output.resize(output.size() * 2);
        stream.next_out = output.data() + used;
        stream.avail_out = output.size() - used;
    }
    output.resize(output.size() - stream.avail_out);
    lzma_end(&stream);
    return result == LZMA_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lzmafile-pack INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lzmafile-pack: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), {}};
    std::vector<uint8_t> output;
    if (!pack(input, output)) {
        std::fprintf(stderr, "lzmafile-pack: liblzma failed\n");
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(output.data()), std::streamsize(output.size()));
    return out.good() ? 0 : 1;
}
