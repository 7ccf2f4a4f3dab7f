// The work queue: per-node details that live elsewhere on the disc are read in ascending disc
// position, so a run over many nodes moves forward through the image.
#include <cstdlib>

#include "base/owner.h"
#include "isofs/media.h"

namespace IsoFs {

namespace {

int compare_position(const void* key, const rblink_t* link) {
    const u64 position = *static_cast<const u64*>(key);
    const u64 other = static_cast<const ExpandWorkState*>(link)->position;
    return position < other ? -1 : position > other ? 1 : 0;
}

}  // namespace

void Media::QueueWork(ExpandWorkState* item, u64 position) {
    item->position = position;
    rblink_t* before = nullptr;
    rb_find_pos(work_queue_, compare_position, &position, &before);
    rb_insert_after(&work_queue_, before, item);
}

void Media::RunQueuedWork() {
    if (work_queue_ == nullptr) return;
    const heap_t<u8> buffer(static_cast<u8*>(std::malloc(work_buffer_size)));
    while (work_queue_ != nullptr) {
        auto* item = static_cast<ExpandWorkState*>(rb_first(work_queue_));
        rb_remove(&work_queue_, item);
        Volume* volume = item->node->volume;
        if (buffer != nullptr && volume != nullptr)
            volume->RunWork(item, buffer.get(), work_buffer_size);
        else
            delete item;
    }
}

}  // namespace IsoFs
