// Read-ahead of the compact image container reader: while reads go forward through the image
// (an extraction reads its files in name order), the next blocks are fetched, checked and
// decoded on workers of the base pool, one block per worker, at most ciso_read_ahead_blocks
// ahead of the block just filled.
//
// Strategy: each slot owns a cache node, a buffer for stored bytes and codecs of its own, made
// when the read-ahead first starts; memory that cannot be had only means fewer slots (none:
// no read-ahead). A worker fills the slot's node exactly as the reader fills its own, including
// the error a damaged block gives, and posts the slot's gate. A miss on a block a slot holds
// waits for that gate and exchanges the slot's node for the node it would have filled, so the
// block enters the cache without a copy and its error fails the read as before. A slot whose
// fill ran out of memory is dropped and the read fills the block itself. Only the calling
// thread starts work, takes slots and waits; close_files and destroy wait for every worker
// first, so none holds a file behind a close or outlives the reader.
#include <new>

#include "base/worker_pool.h"
#include "image/ciso_reader_internal.h"

namespace {

void release_slot(CisoReadAheadSlot& slot) {
    ::operator delete(slot.node);
    slot.node = nullptr;
    ciso_release_tools(&slot.tools);
}

}  // namespace

void CisoReader::read_ahead_work(void* data) {
    auto* slot = static_cast<CisoReadAheadSlot*>(data);
    slot->reader->fill(slot->node, slot->block, true, slot->tools);
    gate_post(&slot->done);  // the last touch: the reader may take the node and go
}

// Starts work on the blocks behind `block` that neither the cache nor a slot holds.
void CisoReader::read_ahead(u64 block) {
    if (!read_ahead_allocated_) allocate_read_ahead();
    for (u32 k = 1; k <= slot_count_; ++k) {
        const u64 next = block + k;
        if (next >= geometry_.block_count) return;
        if (cached(next)) continue;
        CisoReadAheadSlot* slot = free_slot(block);
        if (slot == nullptr) return;
        slot->block = next;
        slot->holds = true;
        slot->in_flight = true;
        if (!kvsync_run(read_ahead_work, slot)) {
            slot->holds = false;
            slot->in_flight = false;
            return;
        }
    }
}

void CisoReader::allocate_read_ahead() {
    read_ahead_allocated_ = true;
    slots_.reset(new (std::nothrow) CisoReadAheadSlot[ciso_read_ahead_blocks]());
    if (slots_ == nullptr) return;
    while (slot_count_ < ciso_read_ahead_blocks && make_slot(slots_[slot_count_])) ++slot_count_;
}

// All or nothing: what a failed slot got is released at once.
bool CisoReader::make_slot(CisoReadAheadSlot& slot) {
    slot.reader = this;
    const u32 block_size = geometry_.block_size;
    void* bytes = ::operator new(sizeof(CisoCacheNode) + block_size, std::nothrow);
    if (bytes != nullptr) slot.node = new (bytes) CisoCacheNode{};
    const bool made = bytes != nullptr && make_tools(&slot.tools);
    if (!made) release_slot(slot);
    return made;
}

// All or nothing, like a slot.
bool CisoReader::make_tools(CisoBlockTools* tools) const {
    bool made = make_codecs(&tools->decoder, &tools->hasher) == err::success;
    if (made && tools->decoder != nullptr) {
        tools->scratch = new (std::nothrow) u8[geometry_.block_size];
        made = tools->scratch != nullptr;
    }
    if (!made) ciso_release_tools(tools);
    return made;
}

void ciso_release_tools(CisoBlockTools* tools) {
    if (tools->decoder != nullptr) tools->decoder->destroy();
    if (tools->hasher != nullptr) tools->hasher->destroy();
    delete[] tools->scratch;
    *tools = {};
}

// A decoded block in the cache needs no read-ahead; a verified-only one still has to be decoded.
bool CisoReader::cached(u64 block) const {
    const u64 start = block * geometry_.block_size;
    for (const CisoCacheNode* node = cache_; node != nullptr; node = node->next)
        if (node->covers(start) && !node->verified_only) return true;
    for (u32 i = 0; i < slot_count_; ++i)
        if (slots_[i].holds && slots_[i].block == block) return true;
    return false;
}

// An idle slot, or one left holding a block the reads have passed or jumped away from. Such a
// block is never taken, so a worker still on it is waited for: its slot would stay in flight
// for good, and the read-ahead would stop once every slot was left behind by a jump.
CisoReadAheadSlot* CisoReader::free_slot(u64 block) {
    for (u32 i = 0; i < slot_count_; ++i) {
        CisoReadAheadSlot& slot = slots_[i];
        if (slot.holds && slot.block > block && slot.block <= block + slot_count_) continue;
        if (slot.in_flight) gate_wait(&slot.done, nullptr, kvsync_no_timeout);
        slot.in_flight = false;
        return &slot;
    }
    return nullptr;
}

CisoCacheNode* CisoReader::take_read_ahead(CisoCacheNode* node, u64 block) {
    for (u32 i = 0; i < slot_count_; ++i) {
        CisoReadAheadSlot& slot = slots_[i];
        if (!slot.holds || slot.block != block) continue;
        if (slot.in_flight) gate_wait(&slot.done, nullptr, kvsync_no_timeout);
        slot.in_flight = false;
        slot.holds = false;
        if (slot.node->status == err::out_of_memory) return nullptr;
        CisoCacheNode* ahead = slot.node;
        slot.node = node;
        return ahead;
    }
    return nullptr;
}

// Waits for every worker; blocks decoded meanwhile stay with their slots.
void CisoReader::settle_read_ahead() {
    for (u32 i = 0; i < slot_count_; ++i) {
        CisoReadAheadSlot& slot = slots_[i];
        if (!slot.in_flight) continue;
        gate_wait(&slot.done, nullptr, kvsync_no_timeout);
        slot.in_flight = false;
    }
}

void CisoReader::free_read_ahead() {
    settle_read_ahead();
    for (u32 i = 0; i < slot_count_; ++i) release_slot(slots_[i]);
    slots_.reset();
    slot_count_ = 0;
}
