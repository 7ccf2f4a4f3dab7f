/*
 * Hands out zero-filled memory by advancing an offset through the newest chunk, and frees it all
 * at once by walking the chain from newest to oldest.
 */
#include "isofs/node_arena.h"

#include <cstdlib>

namespace IsoFs {

namespace {

constexpr u32 round_up_8(u32 n) { return (n + 7) & ~u32(7); }

}  // namespace

Arena::~Arena() {
    while (newest_ != nullptr) {
        Chunk* previous = newest_->previous;
        std::free(newest_);
        newest_ = previous;
    }
}

void* Arena::Alloc(u32 n) {
    if (n > chunk_payload) {
        // With a 32-bit size_t, adding the header would wrap and calloc would return a far too
        // small block.
        if (n > 0xFFFFFFFFu - chunk_header) return nullptr;
        auto* block = static_cast<Chunk*>(std::calloc(1, size_t(n) + chunk_header));
        if (block == nullptr) return nullptr;
        used_bytes_ += n;
        heap_bytes_ += size_t(n) + chunk_header;
        if (newest_ != nullptr) {
            // Linked behind the newest chunk, which keeps taking small blocks.
            block->previous = newest_->previous;
            newest_->previous = block;
        } else {
            // The only chunk, and a full one: the next small block opens a fresh chunk.
            newest_ = block;
            used_ = chunk_payload;
        }
        return payload(block);
    }
    if (newest_ != nullptr && used_ + n <= chunk_payload) {
        u8* block = payload(newest_) + used_;
        const u32 before = used_;
        // used_ and chunk_payload are multiples of 8, so rounding cannot pass the chunk's end:
        // 249992 + 5 gives 249997, rounded to 250000.
        used_ = round_up_8(used_ + n);
        used_bytes_ += used_ - before;
        return block;
    }
    auto* chunk = static_cast<Chunk*>(std::calloc(1, size_t(chunk_payload) + chunk_header));
    if (chunk == nullptr) return nullptr;
    // The older chunk's unused tail is given up, since used_ describes the newest chunk only.
    chunk->previous = newest_;
    newest_ = chunk;
    used_ = round_up_8(n);
    used_bytes_ += used_;
    heap_bytes_ += chunk_payload + chunk_header;
    return payload(chunk);
}

}  // namespace IsoFs
