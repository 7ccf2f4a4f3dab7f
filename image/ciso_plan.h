// Planned reads of the container reader: when the reads to come are known in order (an
// extraction's whole walk, a verification of every block), the blocks they touch are fetched,
// checked and decoded ahead of them on workers of the base pool, each once, and kept until their
// last planned use, within a memory budget.
#pragma once

#include <atomic>

#include "base/kvsync_lock.h"
#include "image/ciso_plan_schedule.h"
#include "image/ciso_reader_internal.h"

// The plan memory ciso_set_plan_memory set last, read when a plan starts.
u64 ciso_plan_memory();
// Workers of one plan at most (also bounded by the processors and the memory).
inline constexpr u32 ciso_plan_workers = 16;

class CisoPlan;

struct CisoPlanWorker {
    CisoPlan* plan;
    CisoBlockTools tools;
    kvsync_gate_t wake;
    u32 wake_at;   // the use the reads must reach
    bool waiting;  // on `wake`, under the plan's lock
};

class CisoPlan {
public:
    // Takes the uses (block indices in read order, no two neighbours equal) and starts
    // decoding along them. Checking plans serve reads without destination and leave hashed
    // blocks undecoded, as such reads do. 14 when memory runs out (nothing started).
    static err_t start(CisoReader& reader, unique_array_t<u32> uses, u32 use_count, bool checking,
                       CisoPlan** out);
    // The block for a read that goes on along the plan, once filled (its status may be an
    // error); null for a read the plan does not foresee or a block that ran out of memory,
    // which the reader fills itself.
    const CisoCacheNode* take(u32 block, bool delivering);
    // Stops the workers, waits for every one of them, and frees the plan. The block the reads
    // are at moves into the cache (`cache`, most recently used first; none: dropped) in exchange
    // for its least recently used node, so that the rest of it is read without another fill.
    void end(CisoCacheNode** cache);

private:
    CisoPlan(CisoReader& reader, bool checking) : reader_(reader), checking_(checking) {}
    ~CisoPlan();
    err_t prepare(u32 block_size);
    void mark_cached();
    void advance(u32 use);
    CisoCacheNode* wait_for_buffer(CisoPlanWorker& worker, u32 start_use);
    void wake_workers();
    void hand_over(CisoCacheNode** cache);
    static void work(void* worker);

    CisoReader& reader_;
    const bool checking_;
    unique_array_t<u32> uses_;
    u32 use_count_ = 0;
    CisoPlanSchedule schedule_;
    std::atomic<u32> next_job_{0};

    // The reading thread's position: the use it reads.
    static constexpr u32 before_start = ~u32(0);
    u32 cursor_ = before_start;

    unique_array_t<CisoCacheNode*> buffers_;  // every decoded-block buffer
    u32 buffer_count_ = 0;
    unique_array_t<CisoPlanWorker> workers_;
    u32 worker_count_ = 0;  // started
    u32 tool_count_ = 0;    // workers whose codecs exist

    kvsync_lock_t lock_{};  // guards the fields below and the workers' waits
    unique_array_t<CisoCacheNode*> free_;
    u32 free_count_ = 0;
    u32 reached_ = 0;  // the use the reads have reached
    bool cancelled_ = false;
    kvsync_gate_t finished_{};  // one post from each worker as its last touch
};
