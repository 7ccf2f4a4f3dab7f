// media_extract_once IMAGE TARGET [verify]: opens IMAGE (a disc image, a container or a launcher
// carrying one) as the launcher does, verifies it when asked, extracts it into TARGET and says
// how each step ended, and last how many container blocks were fetched and decoded. Timed from
// outside (time, perf); it shows on the host what the launcher's extraction costs without Wine.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/block_counts_line.h"
#include "extract/extract_media.h"
#include "isofs/open_media.h"

namespace {

std::u16string widen(const char* text) {
    std::u16string wide;
    for (; *text != 0; ++text) wide += char16_t(static_cast<unsigned char>(*text));
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "verify") != 0) || argc > 4) {
        std::fputs("usage: media_extract_once IMAGE TARGET [verify]\n", stderr);
        return 2;
    }
    SeVolume* media = nullptr;
    err_t error = OpenMedia(widen(argv[1]).c_str(), handle_invalid, handle_invalid, &media);
    std::printf("open: %u\n", unsigned(error));
    if (error != err::success) return 1;
    if (argc == 4) {
        error = media->Verify(nullptr);
        std::printf("verify: %u\n", unsigned(error));
    }
    if (error == err::success) {
        error = ExtractMedia(widen(argv[2]).c_str(), media);
        std::printf("extract: %u\n", unsigned(error));
    }
    media->Release();
    print_block_counts_line();
    return error == err::success ? 0 : 1;
}
