// The schedule of a reader's planned reads: which decodes the known sequence of block uses
// needs, how long each decoded block is kept, and when its decoding may start.
#pragma once

#include "base/errors.h"
#include "base/gate.h"
#include "base/types.h"

struct CisoCacheNode;

// One decode of a block, kept from its first to its last planned use. Uses are positions in
// the sequence of block uses.
struct CisoPlanJob {
    u32 block;
    u32 first_use;
    u32 last_use;
    // The reads have reached this use before the decoding starts: by then fewer than the plan's
    // buffers are held by earlier jobs, so one is free.
    u32 start_use;
    CisoCacheNode* node;  // the filled block; its worker's until `ready` is posted
    kvsync_gate_t ready;
    bool taken;  // the reads have waited for `ready` (the reading thread only)
    // The reader's cache held the block when the plan started: its reads come from there, and
    // no worker fills it.
    bool from_cache;
};

struct CisoPlanSchedule {
    CisoPlanJob* jobs = nullptr;  // in the order of their first uses
    u32 job_count = 0;
    u32* job_at = nullptr;  // the job of each use
};

// Cuts `uses` (no two neighbours equal) into jobs. A block is decoded again only where more
// than `keep` blocks would have to be kept at once; of those kept, the one needed again last is
// given up (the fewest decodes are repeated). `buffers` (at least `keep`) decoded blocks may be
// held at once. 14 when memory runs out, leaving nothing allocated.
err_t ciso_plan_schedule(const u32* uses, u32 use_count, u32 keep, u32 buffers,
                         CisoPlanSchedule* out);
void ciso_plan_schedule_free(CisoPlanSchedule* schedule);
