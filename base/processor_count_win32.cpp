// The processors of the process's affinity mask, else those the system reports.
#include <windows.h>

#include "base/processor_count.h"

u32 processor_count() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        u32 count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? u32(info.dwNumberOfProcessors) : 1;
}
