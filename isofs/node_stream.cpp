#include "isofs/node_stream.h"

#include <cstring>

namespace IsoFs {

void NodeStream::Start(const Node* node, u8* buffer) {
    buffer_ = buffer;
    available_ = 0;
    position_ = 0;
    remaining_ = node->size;
    data_offset_ = node->data_offset;
    extent_ = node->first_extent;
}

void NodeStream::StartInMemory(u8* buffer, u32 sector, u32 offset, u32 length) {
    buffer_ = buffer;
    // The walk never leaves the sector in the buffer.
    if (offset > Media::sector_size) offset = Media::sector_size;
    if (length > Media::sector_size - offset) length = Media::sector_size - offset;
    available_ = length;
    position_ = offset;
    data_offset_ = offset;
    remaining_ = length;
    extent_ = {nullptr, sector, 0};
}

// Loads the next sector of the current extent, moving to the next extent when it is used up.
err_t NodeStream::LoadSector() {
    // The node's size ends the data even where its extents go on.
    if (remaining_ == 0) return err::end_of_data;
    while (extent_.sector_count == 0) {
        if (extent_.next == nullptr) return err::end_of_data;
        extent_ = *extent_.next;
    }
    const u64 at = u64(extent_.start_sector) * Media::sector_size;
    if (at != 0) {
        const err_t error = media_.ReadImage(at, buffer_, Media::sector_size);
        if (error != err::success) return error;
        ++extent_.start_sector;
    } else {
        std::memset(buffer_, 0, Media::sector_size);
    }
    --extent_.sector_count;
    position_ = at + data_offset_;
    // Data behind an offset takes the rest of the sector at most.
    const u32 in_sector = Media::sector_size - data_offset_ % Media::sector_size;
    available_ = remaining_ < in_sector ? u32(remaining_) : in_sector;
    return err::success;
}

err_t NodeStream::Read(void* destination, u32 n, u64* first_position) {
    auto* out = static_cast<u8*>(destination);
    bool reported = false;
    while (n > 0) {
        if (available_ == 0) {
            const err_t error = LoadSector();
            if (error != err::success) return error;
            continue;
        }
        if (first_position != nullptr && !reported) {
            *first_position = position_;
            reported = true;
        }
        const u32 take = n < available_ ? n : available_;
        if (out != nullptr) {
            std::memcpy(out, buffer_ + position_ % Media::sector_size, take);
            out += take;
        }
        position_ += take;
        remaining_ -= take;
        available_ -= take;
        n -= take;
    }
    return err::success;
}

err_t NodeStream::Align(u32 a) {
    const u32 misalignment = u32(position_ - data_offset_) & (a - 1);
    return misalignment == 0 ? err::success : Read(nullptr, a - misalignment, nullptr);
}

}  // namespace IsoFs
