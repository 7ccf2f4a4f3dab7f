#include "launcher/lzma_resource.h"

#include "image/lzma_block_decompressor.h"
#include "launcher/resources.h"

namespace {

constexpr char16_t lzmafile_type[] = u"lzmafile";
constexpr u32 terminator_bytes = 4;

// The unpacked bytes, or null; decoder belongs to the caller.
u8* unpack(malloc_i& allocator, LzmaBlockDecompressor& decoder, const ResourceData& resource,
           u32 unpacked) {
    if (unpacked == 0 || unpacked >= lzma_max_unpacked_size) return nullptr;
    // Zero-filled, so the terminator is in place once the stream is decoded.
    auto* block = static_cast<u8*>(allocator.alloc(unpacked + terminator_bytes));
    if (block == nullptr) return nullptr;
    u32 produced = 0;
    const u32 result = decoder.decode(resource.data + lzma_header_size,
                                      resource.size - lzma_header_size, block, unpacked, &produced);
    return result == lzma_result::ok && produced == unpacked ? block : nullptr;
}

}  // namespace

u8* LoadLzmaResource(malloc_i& allocator, const char16_t* name, u32* length) {
    if (length != nullptr) *length = 0;
    const ResourceData resource = FindResourceData(lzmafile_type, name);
    if (resource.size <= lzma_header_size) return nullptr;
    LzmaBlockDecompressor* decoder = nullptr;
    u32 unpacked = 0;
    if (lzma_block_decompressor_create(resource.data, &decoder, &unpacked) != lzma_result::ok)
        return nullptr;
    u8* data = unpack(allocator, *decoder, resource, unpacked);
    decoder->release();
    if (data != nullptr && length != nullptr) *length = unpacked;
    return data;
}
