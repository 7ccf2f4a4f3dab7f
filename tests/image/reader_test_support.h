// Helpers of the reader tests: owning readers, writing fixture files, opening through the
// registry, disc-like images and the image a reader must show (patches laid over it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "image/iso_reader.h"
#include "image/reader_registry.h"
#include "tests/image/ciso_test_builder.h"

namespace reader_test {

using ciso_test::Bytes;

struct ReaderDeleter {
    void operator()(IsoReader* reader) const { reader->destroy(); }
};
using ReaderPtr = std::unique_ptr<IsoReader, ReaderDeleter>;

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
}

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Through the registry, then the reader's open: the first error, else 0 with the reader.
inline err_t open_image(const std::u16string& path, ReaderPtr* out) {
    IsoReader* reader = nullptr;
    if (err_t e = iso_open_image(&reader, path.c_str(), handle_invalid, nullptr, 0)) return e;
    ReaderPtr owned(reader);
    if (err_t e = owned->open(nullptr)) return e;
    *out = std::move(owned);
    return 0;
}

// Disc-like content, block by block: text with counters, all zeros, random bytes (which no
// method shrinks), and text again.
inline Bytes disc_image(u32 size, u32 block_size, u32 seed, bool zero_blocks = true) {
    std::mt19937 random(seed);
    const char phrase[] = "VOLUME DESCRIPTOR SET TERMINATOR 0123456789 setup.exe autorun.inf ";
    Bytes image(size);
    for (u32 i = 0; i < size; ++i) {
        switch (i / block_size % 4) {
            case 1:
                image[i] = zero_blocks ? 0 : u8(i / 7);
                break;
            case 2:
                image[i] = u8(random());
                break;
            default:
                image[i] = i % 1024 < 8 ? u8(i >> 10) : u8(phrase[i % (sizeof phrase - 1)]);
                break;
        }
    }
    return image;
}

// The image as a reader shows it: zeros behind the image (`room` bytes, and as far as patches
// reach), patches laid over it in area order.
inline Bytes shown_image(const Bytes& image, const Bytes& patch_area, u64 room) {
    Bytes shown = image;
    shown.resize(image.size() + room);
    for (size_t at = 0; at + 16 <= patch_area.size();) {
        const u32 length = load_le32(patch_area.data() + at + 4);
        if (length == 0) break;
        if (load_le32(patch_area.data() + at) == ciso_magic_patch) {
            const u64 offset = load_le64(patch_area.data() + at + 8);
            if (offset + length > shown.size()) shown.resize(offset + length);
            std::copy_n(patch_area.begin() + at + 16, length, shown.begin() + offset);
        }
        at = (at + 16 + length + 31) / 32 * 32;
    }
    return shown;
}

// Reads [offset, offset + length) and compares it with the shown image (zeros beyond it).
inline testing::AssertionResult reads_as(IsoReader& reader, const Bytes& shown, u64 offset,
                                         u32 length) {
    Bytes got(length, 0xEE);
    if (err_t e = reader.read(offset, got.data(), length))
        return testing::AssertionFailure() << "read(" << offset << ", " << length << ") gave " << e;
    Bytes want(length);
    if (offset < shown.size())
        std::copy_n(shown.begin() + offset, std::min<u64>(length, shown.size() - offset),
                    want.begin());
    if (got == want) return testing::AssertionSuccess();
    const auto difference = std::mismatch(got.begin(), got.end(), want.begin());
    return testing::AssertionFailure() << "read(" << offset << ", " << length << ") differs at "
                                       << offset + (difference.first - got.begin());
}

}  // namespace reader_test
