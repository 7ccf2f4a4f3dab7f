// The media's node arena: nodes, extents and the media's small records are never freed one by
// one, so they come from large zero-filled chunks that die together with the media.
#pragma once

#include "base/types.h"

namespace IsoFs {

class Arena {
public:
    // Usable bytes of a chunk; a block larger than that gets a heap block of its own.
    static constexpr u32 chunk_payload = 250000;

    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A zero-filled block of n bytes, aligned to 8, or null when memory is exhausted.
    void* Alloc(u32 n);

    // Bytes handed out (with the rounding to 8) and bytes taken from the heap (whole chunks,
    // headers included): what the media's nodes cost.
    u64 UsedBytes() const { return used_bytes_; }
    u64 HeapBytes() const { return heap_bytes_; }

private:
    // Every heap block of the chain starts with the link to the block before it, in 8 bytes.
    union Chunk {
        Chunk* previous;
        u64 header;
    };
    static constexpr u32 chunk_header = sizeof(Chunk);
    static_assert(chunk_header == 8 && chunk_payload % 8 == 0);

    static u8* payload(Chunk* chunk) { return reinterpret_cast<u8*>(chunk) + chunk_header; }

    Chunk* newest_ = nullptr;
    u32 used_ = 0;  // bytes used in the newest chunk
    u64 used_bytes_ = 0;
    u64 heap_bytes_ = 0;
};

}  // namespace IsoFs
