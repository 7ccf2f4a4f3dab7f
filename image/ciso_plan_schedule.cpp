// The schedule of planned reads. With the whole sequence of block uses known in advance, the
// fewest repeated decodes under a bound on the blocks kept come from giving up, when room is
// needed, the kept block whose next use lies farthest ahead. Next uses come from one backward
// pass with a hash table of the blocks seen; the kept blocks and the latest last uses are small
// arrays (at most `keep` and `buffers` entries) searched in place: no sort and no heap, which
// keeps the launcher small.
#include "image/ciso_plan_schedule.h"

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

// The index of the largest value, or none for an empty array.
u32 largest(const u32* values, u32 count) {
    u32 at = none;
    for (u32 i = 0; i < count; ++i)
        if (at == none || values[i] > values[at]) at = i;
    return at;
}

u32 smallest(const u32* values, u32 count) {
    u32 at = none;
    for (u32 i = 0; i < count; ++i)
        if (at == none || values[i] < values[at]) at = i;
    return at;
}

}  // namespace

err_t ciso_plan_schedule(const u32* uses, u32 use_count, u32 keep, u32 buffers,
                         CisoPlanSchedule* out) {
    *out = {};
    auto next_use = make_array<u32>(use_count);
    auto job_at = make_array<u32>(use_count);
    auto first = make_array<u32>(use_count);
    auto last = make_array<u32>(use_count);
    // The jobs kept for a later use and those uses, side by side.
    auto kept_job = make_array<u32>(keep);
    auto kept_next = make_array<u32>(keep);
    auto latest = make_array<u32>(buffers);
    if (!next_use || !job_at || !first || !last || !kept_job || !kept_next || !latest ||
        !find_next_uses(uses, use_count, next_use.get()))
        return err::out_of_memory;

    u32 job_count = 0;
    u32 kept_count = 0;
    for (u32 p = 0; p < use_count; ++p) {
        u32 k = 0;
        while (k < kept_count && kept_next[k] != p) ++k;
        u32 job;
        if (k < kept_count) {
            job = kept_job[k];
        } else {
            job = job_count++;
            first[job] = p;
            // Room for the new block: the kept ones and it make at most `keep`.
            k = kept_count + 1 <= keep ? kept_count++ : largest(kept_next.get(), kept_count);
        }
        job_at[p] = job;
        last[job] = p;
        if (next_use[p] != none) {
            kept_job[k] = job;
            kept_next[k] = next_use[p];
        } else {
            --kept_count;
            kept_job[k] = kept_job[kept_count];
            kept_next[k] = kept_next[kept_count];
        }
    }

    std::unique_ptr<CisoPlanJob[]> jobs(new (std::nothrow) CisoPlanJob[job_count + 1]());
    if (!jobs) return err::out_of_memory;
    // The start of each job: the `buffers`-th latest last use among the jobs before it, plus one.
    u32 latest_count = 0;
    for (u32 j = 0; j < job_count; ++j) {
        jobs[j].block = uses[first[j]];
        jobs[j].first_use = first[j];
        jobs[j].last_use = last[j];
        const u32 earliest = smallest(latest.get(), latest_count);
        jobs[j].start_use = latest_count < buffers ? 0 : latest[earliest] + 1;
        if (latest_count < buffers)
            latest[latest_count++] = last[j];
        else if (last[j] > latest[earliest])
            latest[earliest] = last[j];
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
