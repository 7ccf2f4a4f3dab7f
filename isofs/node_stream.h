// A sequential reader over a node's data, one sector at a time, for the volume readers that walk
// directory records and descriptors. Positions are byte positions on the image, so a reader can
// name where a record starts.
#pragma once

#include "isofs/media.h"

namespace IsoFs {

class NodeStream {
public:
    explicit NodeStream(Media& media) : media_(media) {}

    // Walks the node's extents; buffer holds one sector.
    void Start(const Node* node, u8* buffer);
    // Walks `length` bytes at `offset` of a sector already in buffer (descriptors inside an
    // entry that was read before); `sector` is the sector it came from.
    void StartInMemory(u8* buffer, u32 sector, u32 offset, u32 length);
    // Delivers n bytes (or, with no destination, skips them); *first_position receives the
    // position of the first byte delivered. 38 when the data ends first.
    err_t Read(void* destination, u32 n, u64* first_position);
    // Skips to the next position whose distance from the data offset is a multiple of a (a power
    // of two).
    err_t Align(u32 a);

private:
    err_t LoadSector();

    Media& media_;
    u8* buffer_ = nullptr;
    u32 available_ = 0;  // bytes of the buffer not yet delivered
    u32 data_offset_ = 0;
    u64 position_ = 0;
    u64 remaining_ = 0;  // bytes of the node not yet delivered
    Extent extent_{};    // the current extent: start advances, count drops
};

}  // namespace IsoFs
