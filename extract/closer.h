// The closer: a small background queue that finishes the files the extraction has written.
// Each file is handed over still open; a drainer closes it, opens it again for reading and
// executing, reads its first 4096 bytes and closes it once more, so that every file has been
// closed and read back before the extraction returns. Up to four drainers run on pooled worker
// threads beside the walk; the owner drains what is left at the end and waits until the last
// drainer has finished.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/handle_owner.h"
#include "base/kvsync_lock.h"
#include "base/owner.h"
#include "base/pin.h"
#include "base/types.h"

namespace Extract {

struct CloserItem {
    CloserItem* next = nullptr;
    heap_t<char16_t> path;  // copy of the target path
    handle_owner_t handle;
};

// Drainers at most: four on pooled worker threads and the owner.
inline constexpr i32 closer_max_workers = 5;

struct Closer {
    // Appends the file to the queue and starts a pooled drainer while fewer than the most are
    // running. The closer owns the handle from now on; when no item can be made the handle is
    // closed at once and the result is 14.
    err_t Enqueue(const char16_t* path, kv_handle_t handle);
    // Takes items off the queue and finishes them until it is empty; the drainer that brings
    // the count of drainers to 0 cancels `done`.
    void Drain();
    // The owner's end: drains on the calling thread, then waits until every drainer is done.
    void Finish();
    // The owner's help while the extraction goes on: finishes what is queued now on the calling
    // thread (files other drainers have taken may still be open when it returns).
    void FinishQueued();

    CloserItem* head = nullptr;  // first in, first out
    CloserItem* tail = nullptr;
    i32 workers = 1;  // running drainers, the owner counted as one
    kvsync_pin_c done;
    kvsync_lock_t lock{};  // guards head, tail and workers

private:
    // Finishes queued items until the queue is empty. A leaving drainer is no longer counted
    // from the moment it finds the queue empty, under the same lock; the result tells whether
    // it was the last.
    bool FinishUntilEmpty(u8* buffer, bool leaving);
};

}  // namespace Extract
