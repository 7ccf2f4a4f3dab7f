// lzmafile-pack INPUT OUTPUT: writes INPUT as an "lzmafile" resource body (the 13-byte LZMA
// header and the raw LZMA stream) with the resource writer's own encoder. A host tool of the
// build, for the e2e launchers whose resources come from resource scripts.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/pe/lzmafile.h"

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
    const std::vector<u8> input{std::istreambuf_iterator<char>(in), {}};
    // Sizes the launcher cannot unpack are refused by the encoder, once they fit its argument.
    if (input.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "lzmafile-pack: %s is too large\n", argv[1]);
        return 1;
    }
    std::vector<u8> output(lzmafile_bound(u32(input.size())));
    u32 produced = 0;
    if (err_t e = lzmafile_encode(input.data(), u32(input.size()), output.data(),
                                  u32(output.size()), &produced)) {
        std::fprintf(stderr, "lzmafile-pack: error %u\n", unsigned(e));
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(output.data()), std::streamsize(produced));
    return out.good() ? 0 : 1;
}
