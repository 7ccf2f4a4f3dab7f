#include "extract/closer.h"

#include <new>
#include <utility>

#include "base/file_transfer.h"
#include "base/kvsync_wait.h"
#include "base/str.h"
#include "base/worker_pool.h"

namespace Extract {

namespace {

constexpr u32 read_back_bytes = 4096;
// Read data and execute access on an existing file, shared with everyone.
constexpr u32 read_back_flags = open_flag::read | open_flag::execute;

void finish_file(CloserItem& item, u8* buffer) {
    item.handle.reset();
    handle_owner_t handle;
    if (file_open(handle.out(), item.path.get(), read_back_flags) == err::success)
        file_read(handle.get(), buffer, read_back_bytes, nullptr);
}

void drain_on_worker(void* closer) { static_cast<Closer*>(closer)->Drain(); }

}  // namespace

err_t Closer::Enqueue(const char16_t* path, kv_handle_t handle) {
    handle_owner_t file(handle);
    unique_t<CloserItem> item(new (std::nothrow) CloserItem);
    if (item == nullptr) return err::out_of_memory;
    item->path.reset(str::heap_dup(path));
    if (item->path == nullptr) return err::out_of_memory;
    item->handle = std::move(file);
    bool start;
    {
        kvsync_lock_guard_t guard(&lock);
        if (tail != nullptr)
            tail->next = item.get();
        else
            head = item.get();
        tail = item.release();
        start = workers < closer_max_workers;
        if (start) ++workers;
    }

    if (start && !kvsync_run(drain_on_worker, this)) {
        // The owner is still counted, so this never brings the count to 0: the owner drains
        // the queue at the end.
        kvsync_lock_guard_t guard(&lock);
        --workers;
    }
    return err::success;
}

bool Closer::FinishUntilEmpty(u8* buffer, bool leaving) {
    for (;;) {
        unique_t<CloserItem> item;
        {
            kvsync_lock_guard_t guard(&lock);
            item.reset(head);
            if (item == nullptr) return leaving && --workers == 0;
            head = item->next;
            if (head == nullptr) tail = nullptr;
        }
        finish_file(*item, buffer);
    }
}

void Closer::FinishQueued() {
    u8 buffer[read_back_bytes];
    FinishUntilEmpty(buffer, false);
}

// Once the lock is released only the last drainer may touch the closer: the owner returns, and
// the closer dies, as soon as `done` is cancelled.
void Closer::Drain() {
    u8 buffer[read_back_bytes];
    if (FinishUntilEmpty(buffer, true)) done.cancel();
}

void Closer::Finish() {
    Drain();
    pin_wait(&done, nullptr, kvsync_no_timeout);
}

}  // namespace Extract
