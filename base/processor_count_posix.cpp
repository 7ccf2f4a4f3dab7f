// The processors of the affinity mask (taskset narrows it), else those online.
#include <sched.h>
#include <unistd.h>

#include "base/processor_count.h"

u32 processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return u32(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? u32(online) : 1;
}
