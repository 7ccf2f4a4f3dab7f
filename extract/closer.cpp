#include "extract/closer.h"

#include <cstdlib>
#include <new>

#include "base/file_transfer.h"
#include "base/kvsync_wait.h"
#include "base/str.h"
#include "base/worker_pool.h"

namespace Extract {

namespace {

constexpr u32 read_back_bytes = 4096;
// Read data and execute access on an existing file, shared with everyone.
constexpr u32 read_back_flags = open_flag::read | open_flag::execute;

void finish_file(CloserItem* item, u8* buffer) {
    handle_close(item->handle);
    kv_handle_t handle = handle_invalid;
    if (file_open(&handle, item->path, read_back_flags) == err::success) {
        file_read(handle, buffer, read_back_bytes, nullptr);
        handle_close(handle);
    }
    std::free(item->path);
    delete item;
}

void drain_on_worker(void* closer) { static_cast<Closer*>(closer)->Drain(); }

}  // namespace

err_t Closer::Enqueue(const char16_t* path, kv_handle_t handle) {
    auto* item = new (std::nothrow) CloserItem{nullptr, str::heap_dup(path), handle};
    if (item == nullptr || item->path == nullptr) {
        handle_close(handle);
        delete item;
        return err::out_of_memory;
    }
    kvsync_lock(&lock);
    if (tail != nullptr)
        tail->next = item;
    else
        head = item;
    tail = item;
    const bool start = workers < closer_max_workers;
    if (start) ++workers;
    kvsync_unlock(&lock);

    if (start && !kvsync_run(drain_on_worker, this)) {
        // The owner is still counted, so this never brings the count to 0: the owner drains
        // the queue at the end.
        kvsync_lock(&lock);
        --workers;
        kvsync_unlock(&lock);
    }
    return err::success;
}

void Closer::FinishQueuedLocked(u8* buffer) {
    for (;;) {
        kvsync_lock(&lock);
        CloserItem* item = head;
        if (item == nullptr) return;
        head = item->next;
        if (head == nullptr) tail = nullptr;
        kvsync_unlock(&lock);
        finish_file(item, buffer);
    }
}

void Closer::FinishQueued() {
    u8 buffer[read_back_bytes];
    FinishQueuedLocked(buffer);
    kvsync_unlock(&lock);
}

void Closer::Drain() {
    u8 buffer[read_back_bytes];
    FinishQueuedLocked(buffer);
    // Still under the lock. Once it is released only the last drainer may touch the closer:
    // the owner returns, and the closer dies, as soon as `done` is cancelled.
    const bool last = --workers == 0;
    kvsync_unlock(&lock);
    if (last) done.cancel();
}

void Closer::Finish() {
    Drain();
    pin_wait(&done, nullptr, kvsync_no_timeout);
}

}  // namespace Extract
