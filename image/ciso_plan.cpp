// Planned reads of the container reader.
//
// Strategy: the schedule (ciso_plan_schedule.cpp) turns the block uses into jobs, one decode
// each, in the order of first use. Workers of the base pool take jobs in that order; each job
// waits until the reads have come far enough that a buffer is sure to be free, takes one, fills
// it exactly as the reader fills a cache node (stored bytes, hash check, decoding; a damaged
// block keeps its error) and posts the job's gate. The reading thread follows the plan use by
// use: a read of the block of the current or the next use takes that use's job (waiting for
// its gate once), and moving on releases the buffers of jobs whose last use lies behind, which
// may let waiting workers go on. Any other read is served by the cache as without a plan.
// Memory: the buffers and each worker's codecs and stored-bytes buffer, all within the plan
// memory; the uses and the schedule, a few words per use.
#include "image/ciso_plan.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/processor_count.h"
#include "base/worker_pool.h"

namespace {

std::atomic<u64> plan_memory{ciso_default_plan_memory};

// Blocks' worth of memory a worker's codecs take besides the job's buffer: the stored bytes of a
// compressed block and the decoder's dictionary (the block size for LZMA).
constexpr u32 worker_blocks = 2;
// A worker for every this many blocks of plan memory: the rest are buffers, of which all but
// one per worker may keep blocks for later uses. A walk comes back to a folder's blocks after
// each subfolder, and an image's file order differs from the walk's, so a real tree keeps many
// blocks at once (one of 1,500 folders and 700 MiB needed 33 at 4 MiB) besides those decoded
// ahead.
constexpr u32 blocks_per_worker = 12;

}  // namespace

void ciso_set_plan_memory(u64 bytes) { plan_memory.store(bytes, std::memory_order_relaxed); }

u64 ciso_plan_memory() { return plan_memory.load(std::memory_order_relaxed); }

err_t CisoPlan::start(CisoReader& reader, unique_array_t<u32> uses, u32 use_count, bool checking,
                      CisoPlan** out) {
    *out = nullptr;
    auto* plan = new (std::nothrow) CisoPlan(reader, checking);
    if (plan == nullptr) return err::out_of_memory;
    plan->uses_ = std::move(uses);
    plan->use_count_ = use_count;
    if (err_t e = plan->prepare(reader.geometry_.block_size)) {
        plan->end(nullptr);
        return e;
    }
    *out = plan;
    return err::success;
}

// Workers and buffers within the memory, the schedule for them, then the workers' start.
err_t CisoPlan::prepare(u32 block_size) {
    const u64 budget = std::max<u64>(ciso_plan_memory() / block_size, blocks_per_worker);
    const u32 wanted = u32(std::min<u64>(
        {processor_count(), ciso_plan_workers, budget / blocks_per_worker, use_count_}));
    workers_.reset(new (std::nothrow) CisoPlanWorker[wanted]());
    if (workers_ == nullptr) return err::out_of_memory;
    for (; tool_count_ < wanted; ++tool_count_) {
        CisoPlanWorker& worker = workers_[tool_count_];
        worker.plan = this;
        if (!reader_.make_tools(&worker.tools)) break;
    }
    if (tool_count_ == 0) return err::out_of_memory;

    // Never more buffers than distinct blocks could use.
    const u32 buffers =
        u32(std::max<u64>(2, std::min<u64>(budget - u64(tool_count_) * worker_blocks, use_count_)));
    buffers_.reset(new (std::nothrow) CisoCacheNode*[buffers]());
    free_.reset(new (std::nothrow) CisoCacheNode*[buffers]());
    if (buffers_ == nullptr || free_ == nullptr) return err::out_of_memory;
    for (; buffer_count_ < buffers; ++buffer_count_) {
        void* bytes = ::operator new(sizeof(CisoCacheNode) + block_size, std::nothrow);
        if (bytes == nullptr) break;
        buffers_[buffer_count_] = new (bytes) CisoCacheNode{};
        free_[free_count_++] = buffers_[buffer_count_];
    }
    if (buffer_count_ < 2) return err::out_of_memory;
    const u32 keep = buffer_count_ > tool_count_ ? buffer_count_ - tool_count_ : 1;
    if (err_t e = ciso_plan_schedule(uses_.get(), use_count_, keep, buffer_count_, &schedule_))
        return e;
    mark_cached();
    for (; worker_count_ < tool_count_; ++worker_count_)
        if (!kvsync_run(work, &workers_[worker_count_])) break;
    return worker_count_ == 0 ? err::out_of_memory : err::success;
}

// The first job of each block the cache holds as the plan's reads need it (the folders read
// before the plan lie in blocks that hold files too): the cache keeps serving them, since the
// plan's reads leave it alone.
void CisoPlan::mark_cached() {
    for (const CisoCacheNode* node = reader_.cache_; node != nullptr; node = node->next) {
        if (node->status != err::success || (node->verified_only && !checking_) ||
            node->image_end == node->image_start)
            continue;
        const u64 block = node->image_start / reader_.geometry_.block_size;
        for (u32 j = 0; j < schedule_.job_count; ++j) {
            if (schedule_.jobs[j].block != block) continue;
            schedule_.jobs[j].from_cache = true;
            break;
        }
    }
}

CisoPlan::~CisoPlan() {
    for (u32 i = 0; i < tool_count_; ++i) ciso_release_tools(&workers_[i].tools);
    for (u32 i = 0; i < buffer_count_; ++i) ::operator delete(buffers_[i]);
    ciso_plan_schedule_free(&schedule_);
}

void CisoPlan::end(CisoCacheNode** cache) {
    {
        kvsync_lock_guard_t guard(&lock_);
        cancelled_ = true;
        wake_workers();
    }
    for (u32 i = 0; i < worker_count_; ++i) gate_wait(&finished_, nullptr, kvsync_no_timeout);
    if (cache != nullptr && *cache != nullptr) hand_over(cache);
    delete this;
}

void CisoPlan::hand_over(CisoCacheNode** cache) {
    if (cursor_ == before_start) return;
    const CisoPlanJob& job = schedule_.jobs[schedule_.job_at[cursor_]];
    if (!job.taken || job.node->status == err::out_of_memory) return;
    CisoCacheNode** last = cache;
    while ((*last)->next != nullptr) last = &(*last)->next;
    CisoCacheNode* spare = *last;
    *last = nullptr;
    for (u32 i = 0; i < buffer_count_; ++i)
        if (buffers_[i] == job.node) buffers_[i] = spare;
    job.node->next = *cache;
    *cache = job.node;
}

const CisoCacheNode* CisoPlan::take(u32 block, bool delivering) {
    if (checking_ && delivering) return nullptr;
    if (cursor_ == before_start || uses_[cursor_] != block) {
        const u32 next = cursor_ == before_start ? 0 : cursor_ + 1;
        if (next >= use_count_ || uses_[next] != block) return nullptr;
        advance(next);
    }
    CisoPlanJob& job = schedule_.jobs[schedule_.job_at[cursor_]];
    if (job.from_cache) return nullptr;
    if (!job.taken) {
        gate_wait(&job.ready, nullptr, kvsync_no_timeout);
        job.taken = true;
    }
    return job.node->status == err::out_of_memory ? nullptr : job.node;
}

// The reads move on one use at a time: the job of the use left behind is released when that
// was its last use (it was taken there).
void CisoPlan::advance(u32 use) {
    kvsync_lock_guard_t guard(&lock_);
    if (cursor_ != before_start) {
        const CisoPlanJob& job = schedule_.jobs[schedule_.job_at[cursor_]];
        if (job.last_use == cursor_ && job.node != nullptr) free_[free_count_++] = job.node;
    }
    cursor_ = use;
    reached_ = use;
    wake_workers();
}

// Under the lock.
void CisoPlan::wake_workers() {
    for (u32 i = 0; i < worker_count_; ++i) {
        CisoPlanWorker& worker = workers_[i];
        if (!worker.waiting || (!cancelled_ && worker.wake_at > reached_)) continue;
        worker.waiting = false;
        gate_post(&worker.wake);
    }
}

// A free buffer once the reads have reached `start_use`; null when the plan ends first.
CisoCacheNode* CisoPlan::wait_for_buffer(CisoPlanWorker& worker, u32 start_use) {
    for (;;) {
        {
            kvsync_lock_guard_t guard(&lock_);
            if (cancelled_) return nullptr;
            if (reached_ >= start_use && free_count_ > 0) return free_[--free_count_];
            worker.waiting = true;
            worker.wake_at = start_use;
        }
        gate_wait(&worker.wake, nullptr, kvsync_no_timeout);
    }
}

void CisoPlan::work(void* data) {
    auto& worker = *static_cast<CisoPlanWorker*>(data);
    CisoPlan& plan = *worker.plan;
    for (;;) {
        const u32 index = plan.next_job_.fetch_add(1, std::memory_order_relaxed);
        if (index >= plan.schedule_.job_count) break;
        CisoPlanJob& job = plan.schedule_.jobs[index];
        if (job.from_cache) continue;
        CisoCacheNode* node = plan.wait_for_buffer(worker, job.start_use);
        if (node == nullptr) break;
        plan.reader_.fill(node, job.block, !plan.checking_, worker.tools);
        job.node = node;
        gate_post(&job.ready);
    }
    gate_post(&plan.finished_);  // the last touch: the plan may be freed at once
}

// The reader's side: the plan is made as block uses, neighbours merged, within the image.
err_t CisoReader::plan_add(u64 offset, u64 length) {
    // Containers that are the bare data stream are read straight from the parts.
    if (plan_ != nullptr) return err::invalid_parameter;
    if (plan_short_ || (decoder_ == nullptr && hasher_ == nullptr)) return err::success;
    const u64 image_size = geometry_.image_size;
    if (offset >= image_size || length == 0) return err::success;
    const u64 block_size = geometry_.block_size;
    const u64 last = (offset + std::min(length, image_size - offset) - 1) / block_size;
    for (u64 block = offset / block_size; block <= last; ++block) {
        if (plan_use_count_ > 0 && plan_uses_[plan_use_count_ - 1] == block) continue;
        if (plan_use_count_ == plan_use_capacity_) {
            const u64 larger = std::max<u64>(1024, u64(plan_use_capacity_) * 2);
            u32* grown = larger > ~u32(0) ? nullptr : new (std::nothrow) u32[larger];
            if (grown == nullptr) {
                plan_end();
                plan_short_ = true;
                return err::out_of_memory;
            }
            std::copy(plan_uses_.get(), plan_uses_.get() + plan_use_count_, grown);
            plan_uses_.reset(grown);
            plan_use_capacity_ = u32(larger);
        }
        plan_uses_[plan_use_count_++] = u32(block);
    }
    return err::success;
}

err_t CisoReader::plan_start(bool checking) {
    if (plan_ != nullptr) return err::invalid_parameter;
    const u32 count = plan_use_count_;
    plan_use_count_ = plan_use_capacity_ = 0;
    plan_short_ = false;
    // Without uses there is no array either: plan_add makes it with the first use.
    if (count == 0) return err::success;
    // Blocks decoded ahead of the reads before the plan join the cache, which the plan uses;
    // the slots' memory goes to the plan (reads outside it may make slots again).
    settle_read_ahead();
    for (u32 i = 0; i < slot_count_; ++i) {
        if (!slots_[i].holds) continue;
        CisoCacheNode* node = take_node(slots_[i].block * geometry_.block_size);
        CisoCacheNode* ahead = take_read_ahead(node, slots_[i].block);
        if (ahead != nullptr) node = ahead;
        node->next = cache_;
        cache_ = node;
    }
    free_read_ahead();
    read_ahead_allocated_ = false;
    return CisoPlan::start(*this, std::move(plan_uses_), count, checking, &plan_);
}

void CisoReader::plan_end() {
    if (plan_ != nullptr) plan_->end(&cache_);
    plan_ = nullptr;
    plan_uses_.reset();
    plan_use_count_ = plan_use_capacity_ = 0;
    plan_short_ = false;
}
