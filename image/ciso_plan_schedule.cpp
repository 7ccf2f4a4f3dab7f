// The schedule of planned reads. With the whole sequence of block uses known in advance, the
// fewest repeated decodes under a bound on the blocks kept come from giving up, when room is
// needed, the kept block whose next use lies farthest ahead. Next uses come from one backward
// pass with a hash table of the blocks seen. Each step is O(log n), so that a walk of hundreds
// of thousands of small blocks is planned at once: the kept jobs are found by the use they wait
// for (an entry ahead in the job of each use), the farthest of their next uses is the top of a
// heap, and the latest last uses behind a job are a heap of at most `buffers` entries with the
// earliest on top.
#include "image/ciso_plan_schedule.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr u32 none = ~u32(0);

template <class T>
std::unique_ptr<T[]> make_array(u32 count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

// next[p]: the next use of the block of use p, or none; by open addressing on the block.
bool find_next_uses(const u32* uses, u32 use_count, u32* next) {
    u32 slots = 2;
    while (slots < 2 * u64(use_count)) slots *= 2;
    auto block_of = make_array<u32>(slots);
    auto seen_at = make_array<u32>(slots);
    if (!block_of || !seen_at) return false;
    for (u32 i = 0; i < slots; ++i) seen_at[i] = none;
    for (u32 p = use_count; p-- > 0;) {
        u32 i = (uses[p] * 2654435761u) & (slots - 1);
        while (seen_at[i] != none && block_of[i] != uses[p]) i = (i + 1) & (slots - 1);
        next[p] = seen_at[i];
        block_of[i] = uses[p];
        seen_at[i] = p;
    }
    return true;
}

}  // namespace

err_t ciso_plan_schedule(const u32* uses, u32 use_count, u32 keep, u32 buffers,
                         CisoPlanSchedule* out) {
    *out = {};
    auto next_use = make_array<u32>(use_count);
    auto job_at = make_array<u32>(use_count);
    auto first = make_array<u32>(use_count);
    auto last = make_array<u32>(use_count);
    auto latest = make_array<u32>(buffers);
    if (!next_use || !job_at || !first || !last || !latest ||
        !find_next_uses(uses, use_count, next_use.get()))
        return err::out_of_memory;

    // Ahead of the current use, job_at holds the job kept for that use, or none.
    std::fill_n(job_at.get(), use_count, none);
    // The next uses of the kept jobs, the farthest on top. It gains at most one entry a use, so
    // it lives in the part of next_use already read. The entries of uses passed stay: they lie
    // before every next use still to come, so none reaches the top while a job is kept.
    u32* const farthest = next_use.get();
    u32 farthest_count = 0;
    u32 job_count = 0;
    u32 kept_count = 0;
    for (u32 p = 0; p < use_count; ++p) {
        const u32 next = next_use[p];
        u32 job = job_at[p];
        if (job != none) {
            --kept_count;
        } else {
            job = job_count++;
            first[job] = p;
            // Room for the new block: the kept ones and it make at most `keep`.
            if (kept_count == keep) {
                std::pop_heap(farthest, farthest + farthest_count--);
                job_at[farthest[farthest_count]] = none;
                --kept_count;
            }
        }
        job_at[p] = job;
        last[job] = p;
        if (next != none) {
            job_at[next] = job;
            farthest[farthest_count++] = next;
            std::push_heap(farthest, farthest + farthest_count);
            ++kept_count;
        }
    }

    std::unique_ptr<CisoPlanJob[]> jobs(new (std::nothrow) CisoPlanJob[job_count + 1]());
    if (!jobs) return err::out_of_memory;
    // The start of each job: the `buffers`-th latest last use among the jobs before it, plus one.
    // The heap holds the last uses complemented, so that its top, the largest, is the earliest
    // of them with the same order as the other heap.
    u32* const earliest = latest.get();
    u32 latest_count = 0;
    for (u32 j = 0; j < job_count; ++j) {
        jobs[j].block = uses[first[j]];
        jobs[j].first_use = first[j];
        jobs[j].last_use = last[j];
        if (latest_count < buffers) {
            earliest[latest_count++] = ~last[j];
            std::push_heap(earliest, earliest + latest_count);
            continue;
        }
        const u32 earliest_last = ~earliest[0];
        jobs[j].start_use = earliest_last + 1;
        if (last[j] > earliest_last) {
            std::pop_heap(earliest, earliest + buffers);
            earliest[buffers - 1] = ~last[j];
            std::push_heap(earliest, earliest + buffers);
        }
    }
    out->jobs = jobs.release();
    out->job_count = job_count;
    out->job_at = job_at.release();
    return err::success;
}

void ciso_plan_schedule_free(CisoPlanSchedule* schedule) {
    delete[] schedule->jobs;
    delete[] schedule->job_at;
    *schedule = {};
}
