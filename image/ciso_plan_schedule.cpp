// The schedule of planned reads. With the whole sequence of block uses known in advance, the
// fewest repeated decodes under a bound on the blocks kept come from giving up, when room is
// needed, the kept block whose next use lies farthest ahead. Next uses come from one sort of the
// positions by block; the kept blocks sit in a heap by next use, whose entries are checked
// against the job's current key when they come up (a block used again gets a new entry).
#include "image/ciso_plan_schedule.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr u32 none = ~u32(0);

struct KeptEntry {
    u32 next_use;
    u32 job;
};

bool sooner(const KeptEntry& a, const KeptEntry& b) { return a.next_use < b.next_use; }

template <class T>
std::unique_ptr<T[]> make_array(u32 count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

}  // namespace

err_t ciso_plan_schedule(const u32* uses, u32 use_count, u32 keep, u32 buffers,
                         CisoPlanSchedule* out) {
    *out = {};
    auto by_block = make_array<u32>(use_count);
    auto next_use = make_array<u32>(use_count);
    auto previous_use = make_array<u32>(use_count);
    auto job_at = make_array<u32>(use_count);
    auto first = make_array<u32>(use_count);
    auto last = make_array<u32>(use_count);
    auto kept_key = make_array<u32>(use_count);
    auto kept = make_array<KeptEntry>(use_count);
    if (!by_block || !next_use || !previous_use || !job_at || !first || !last || !kept_key ||
        !kept)
        return err::out_of_memory;

    for (u32 p = 0; p < use_count; ++p) by_block[p] = p;
    std::sort(by_block.get(), by_block.get() + use_count, [uses](u32 a, u32 b) {
        return uses[a] != uses[b] ? uses[a] < uses[b] : a < b;
    });
    for (u32 k = 0; k < use_count; ++k) {
        const u32 p = by_block[k];
        const bool same_next = k + 1 < use_count && uses[by_block[k + 1]] == uses[p];
        const bool same_previous = k > 0 && uses[by_block[k - 1]] == uses[p];
        next_use[p] = same_next ? by_block[k + 1] : none;
        previous_use[p] = same_previous ? by_block[k - 1] : none;
    }

    u32 job_count = 0;
    u32 kept_count = 0;  // jobs kept for a later use
    u32 heap_size = 0;
    for (u32 p = 0; p < use_count; ++p) {
        const u32 before = previous_use[p];
        u32 job = before != none ? job_at[before] : none;
        if (job != none && kept_key[job] == p) {
            --kept_count;
        } else {
            job = job_count++;
            first[job] = p;
            // Room for the new block: the kept ones and it make at most `keep`.
            while (kept_count + 1 > keep && heap_size > 0) {
                std::pop_heap(kept.get(), kept.get() + heap_size, sooner);
                const KeptEntry entry = kept[--heap_size];
                if (kept_key[entry.job] != entry.next_use) continue;
                kept_key[entry.job] = none;
                --kept_count;
            }
        }
        job_at[p] = job;
        last[job] = p;
        kept_key[job] = next_use[p];
        if (next_use[p] != none) {
            kept[heap_size++] = {next_use[p], job};
            std::push_heap(kept.get(), kept.get() + heap_size, sooner);
            ++kept_count;
        }
    }

    std::unique_ptr<CisoPlanJob[]> jobs(new (std::nothrow) CisoPlanJob[job_count + 1]());
    auto release_order = make_array<u32>(job_count);
    if (!jobs || !release_order) return err::out_of_memory;
    // The start of each job: the `buffers`-th latest last use among the jobs before it, plus one
    // (a min-heap of the latest last uses, reusing the kept entries' room).
    u32* latest = by_block.get();
    u32 latest_size = 0;
    const auto later = [](u32 a, u32 b) { return a > b; };
    for (u32 j = 0; j < job_count; ++j) {
        const u32 start = latest_size < buffers ? 0 : latest[0] + 1;
        jobs[j].block = uses[first[j]];
        jobs[j].first_use = first[j];
        jobs[j].last_use = last[j];
        jobs[j].start_use = start;
        latest[latest_size++] = last[j];
        std::push_heap(latest, latest + latest_size, later);
        if (latest_size > buffers) {
            std::pop_heap(latest, latest + latest_size, later);
            --latest_size;
        }
        release_order[j] = j;
    }
    std::sort(release_order.get(), release_order.get() + job_count,
              [&jobs](u32 a, u32 b) { return jobs[a].last_use < jobs[b].last_use; });
    out->jobs = jobs.release();
    out->job_count = job_count;
    out->job_at = job_at.release();
    out->release_order = release_order.release();
    return err::success;
}

void ciso_plan_schedule_free(CisoPlanSchedule* schedule) {
    delete[] schedule->jobs;
    delete[] schedule->job_at;
    delete[] schedule->release_order;
    *schedule = {};
}
