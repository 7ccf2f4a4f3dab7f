// The job reports how many of its processes are running; a job does not signal when that
// count reaches 0, so the wait looks again every few milliseconds.
#include <windows.h>

#include <algorithm>

#include "base/clock.h"
#include "base/kvsync_wait.h"
#include "base/win32/boundary.h"
#include "process/process_job.h"

namespace {

constexpr u32 job_poll_ms = 20;

bool job_is_empty(kv_handle_t job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(native(job), JobObjectBasicAccountingInformation, &info,
                                   sizeof info, nullptr))
        return true;
    return info.ActiveProcesses == 0;
}

}  // namespace

err_t job_create(kv_handle_t* job) {
    const HANDLE created = CreateJobObjectW(nullptr, nullptr);
    *job = handle_of(created);
    return created != nullptr ? err::success : err_t(GetLastError());
}

err_t job_assign(kv_handle_t job, kv_handle_t process) {
    return AssignProcessToJobObject(native(job), native(process)) ? err::success
                                                                  : err_t(GetLastError());
}

bool job_wait_empty(kv_handle_t job, pin_i* pin, u32 timeout_ms) {
    const bool unlimited = timeout_ms >= kvsync_no_timeout;
    const u64 start = tick_ms();
    for (;;) {
        if (job_is_empty(job)) return true;
        u32 slice = job_poll_ms;
        if (!unlimited) {
            const u64 elapsed = tick_ms() - start;
            if (elapsed >= timeout_ms) return false;
            slice = u32(std::min<u64>(slice, timeout_ms - elapsed));
        }
        // A null pin is one that is never cancelled: the wait is then a sleep.
        if (pin_wait(pin, nullptr, slice)) return false;
    }
}
