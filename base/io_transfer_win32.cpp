// The cancellable transfers on Windows.
//
// Consoles are read with ReadFile. A pin ends the read by pressing Enter in the console's input
// (a key down and a key up of virtual key 13 with character 13, written into the input buffer
// through "CONIN$", or through the handle itself when that cannot be opened); the line end the
// key produced is then dropped, and a read left empty is aborted.
//
// Native synchronous handles block in NtReadFile or NtWriteFile. A pin cancels the request
// from a worker thread, with NtCancelIoFileEx on a duplicate of the handle (which stays valid
// whatever the caller does with the handle meanwhile). The request may not have reached the
// driver when the pin fires, so the worker cancels again every few milliseconds until the call
// has returned; when NtCancelIoFileEx finds nothing, NtCancelSynchronousIoFile is tried on the
// calling thread too, which also reaches a request that has not been queued yet. Systems
// without NtCancelIoFileEx get NtCancelIoFile at once.
//
// Native asynchronous handles start the request with the event of an event node, which is armed
// with the pin, and wait on it; without a node they wait on the handle itself and look at the
// pin every 50 ms. A pin or a deadline cancels the request from the waiting thread, which issued
// it, and the wait goes on until the request has ended. Disk files opened this way have no file
// pointer of their own: the transfers use the handle's position record and advance it.
//
// A finite deadline ends asynchronous waits by itself; for consoles and synchronous handles a
// worker thread waits for it and then cancels as the pin would.
#include <windows.h>

#include <atomic>

#include "base/file_transfer_platform.h"
#include "base/gate.h"
#include "base/io_transfer_platform.h"
#include "base/kvsync_event.h"
#include "base/kvsync_wait.h"
#include "base/win32/boundary.h"
#include "base/win32/ntdll.h"
#include "base/win32/ntdll_files.h"
#include "base/worker_pool.h"

namespace {

constexpr u32 no_node_poll_ms = 50;
constexpr u32 cancel_retry_ms = 10;
constexpr i64 ticks_per_ms = 10000;  // relative native timeouts count 100 ns

// Looked up once per process; either may be missing.
struct cancel_calls_t {
    nt_cancel_io_file_ex_fn io_file_ex;
    nt_cancel_synchronous_io_file_fn synchronous_io_file;
};

const cancel_calls_t& cancel_calls() {
    static const cancel_calls_t calls = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll");
        return cancel_calls_t{
            system_entry<nt_cancel_io_file_ex_fn>(ntdll, "NtCancelIoFileEx"),
            system_entry<nt_cancel_synchronous_io_file_fn>(ntdll, "NtCancelSynchronousIoFile")};
    }();
    return calls;
}

void wait_for(HANDLE object, u32 ms) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -i64(ms) * ticks_per_ms;
    NtWaitForSingleObject(object, FALSE, ms >= kvsync_no_timeout ? nullptr : &timeout);
}

void press_enter(kv_handle_t handle) {
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2] = {};
    for (INPUT_RECORD& key : keys) {
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        key.Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    keys[0].Event.KeyEvent.bKeyDown = TRUE;
    DWORD written = 0;
    WriteConsoleInputW(input != INVALID_HANDLE_VALUE ? input : native(handle), keys, 2, &written);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
}

// One blocking call (console or native synchronous) and its cancellation, on the calling
// thread's stack. The pin's callback and the deadline's watcher share it with worker jobs; the
// call waits for every job before it returns.
struct blocking_call_t : pin_callback_t {
    blocking_call_t(const io_request_t& r, bool is_console)
        : pin_callback_t{}, request(r), console(is_console), thread_id(GetCurrentThreadId()) {}

    const io_request_t& request;
    const bool console;
    const DWORD thread_id;
    kv_handle_t duplicate = handle_invalid;
    std::atomic<u32> fired{0};  // the cancellation has begun
    std::atomic<u32> jobs{0};   // worker jobs started
    kvsync_gate_t jobs_done{};  // a permit per job that has ended
    kvsync_pin_c ended;         // cancelled when the call has returned
};

// Cancels until the call has returned; the job owns the duplicate.
void cancel_job(void* data) {
    auto* call = static_cast<blocking_call_t*>(data);
    const cancel_calls_t& calls = cancel_calls();
    const HANDLE thread = calls.synchronous_io_file != nullptr
                              ? OpenThread(THREAD_TERMINATE, FALSE, call->thread_id)
                              : nullptr;
    while (call->ended.cancelled() == 0) {
        IO_STATUS_BLOCK io;
        if (calls.io_file_ex(native(call->duplicate), nullptr, &io) == nt_status::not_found &&
            thread != nullptr)
            calls.synchronous_io_file(thread, nullptr, &io);
        pin_wait(&call->ended, nullptr, cancel_retry_ms);
    }
    if (thread != nullptr) CloseHandle(thread);
    handle_close(call->duplicate);
    gate_post(&call->jobs_done);  // the last touch of the record
}

bool run_job(blocking_call_t* call, kvsync_fn job) {
    call->jobs.fetch_add(1);
    if (kvsync_run(job, call)) return true;
    call->jobs.fetch_sub(1);
    return false;
}

// Begins the cancellation once, from the pin's callback or the deadline's watcher.
void cancel_call(blocking_call_t* call) {
    if (call->fired.exchange(1) != 0) return;
    if (call->console) {
        press_enter(call->request.handle);
        return;
    }
    const HANDLE handle = native(call->request.handle);
    IO_STATUS_BLOCK io;
    const nt_cancel_io_file_ex_fn cancel_ex = cancel_calls().io_file_ex;
    if (cancel_ex == nullptr) {
        NtCancelIoFile(handle, &io);
        return;
    }
    if (handle_duplicate(&call->duplicate, call->request.handle) == err::success) {
        if (run_job(call, cancel_job)) return;
        handle_close(call->duplicate);
    }
    cancel_ex(handle, nullptr, &io);  // no worker to repeat it: once, here
}

void cancel_on_pin(pin_callback_t* record) {
    cancel_call(static_cast<blocking_call_t*>(record));
    record->fn.store(nullptr);  // the last step: the call may now go on
}

// Waits by the clock the deadline is measured with: a wait may end a little before it.
void watch_deadline(void* data) {
    auto* call = static_cast<blocking_call_t*>(data);
    bool ended = false;
    for (u32 left = io_time_left(call->request); !ended && left > 0;
         left = io_time_left(call->request))
        ended = pin_wait(&call->ended, nullptr, left);
    if (!ended) cancel_call(call);
    gate_post(&call->jobs_done);
}

// Waits until neither the pin's callback nor any job can touch the record any more.
void end_call(blocking_call_t& call, bool attached) {
    if (attached) pin_remove_or_wait(call.request.pin, &call);
    call.ended.cancel();
    for (u32 ended = 0; ended < call.jobs.load(); ++ended)
        gate_wait(&call.jobs_done, nullptr, kvsync_no_timeout);
}

// Arms the call's cancellation; false (and nothing armed) when the pin is already cancelled.
bool begin_call(blocking_call_t& call) {
    if (call.request.deadline != io_no_deadline) run_job(&call, watch_deadline);
    if (call.request.pin == nullptr || call.request.pin->add(cancel_on_pin, &call)) return true;
    end_call(call, false);
    return false;
}

err_t console_read(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    blocking_call_t call(request, true);
    if (!begin_call(call)) {
        *own = true;
        return err::operation_aborted;
    }
    const err_t error = system_read(request.handle, buffer, length, moved);
    end_call(call, request.pin != nullptr);
    if (call.fired.load() == 0) return error;
    *own = true;
    if (error != err::success) return error;
    bool lf_pending = false;
    *moved = console_drop_line_end(buffer, *moved, &lf_pending);
    u32 mode = 0;
    // Only line input follows the "\r" with a "\n"; a raw read would wait for a key.
    if (lf_pending && console_mode_get(request.handle, &mode) == err::success &&
        (mode & console_mode::line_input) != 0) {
        u8 lf = 0;
        u32 dropped = 0;
        system_read(request.handle, &lf, 1, &dropped);
    }
    return *moved == 0 ? err::operation_aborted : err::success;
}

NTSTATUS start_request(const io_request_t& request, HANDLE event, IO_STATUS_BLOCK* io, u8* buffer,
                       u32 length, LARGE_INTEGER* offset) {
    const HANDLE handle = native(request.handle);
    return request.write
               ? NtWriteFile(handle, event, nullptr, nullptr, io, buffer, length, offset, nullptr)
               : NtReadFile(handle, event, nullptr, nullptr, io, buffer, length, offset, nullptr);
}

err_t sync_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    blocking_call_t call(request, false);
    if (!begin_call(call)) {
        *own = true;
        return err::operation_aborted;
    }
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = start_request(request, nullptr, &io, buffer, length, nullptr);
    end_call(call, request.pin != nullptr);
    *own = call.fired.load() != 0;
    *moved = nt_status::is_error(status) ? 0 : u32(io.Information);
    return nt_status::error_from_status(status);
}

NTSTATUS status_of(const IO_STATUS_BLOCK& io) {
    return static_cast<const volatile NTSTATUS&>(io.Status);  // written by the system
}

// Cancels the request this thread issued.
void cancel_own(const io_request_t& request, IO_STATUS_BLOCK* io) {
    IO_STATUS_BLOCK status;
    const nt_cancel_io_file_ex_fn cancel_ex = cancel_calls().io_file_ex;
    if (cancel_ex != nullptr)
        cancel_ex(native(request.handle), io, &status);
    else
        NtCancelIoFile(native(request.handle), &status);
}

// Waits for a pending asynchronous request; the pin and the deadline cancel it.
NTSTATUS async_wait(const io_request_t& request, kvsync_event_node_t* node, IO_STATUS_BLOCK* io,
                    bool* own) {
    const HANDLE object = node != nullptr ? kvsync_event_handle(node) : native(request.handle);
    const bool armed = node != nullptr && request.pin != nullptr;
    if (armed) kvsync_event_arm(node, request.pin);
    for (;;) {
        const u32 left = io_time_left(request);
        const bool polled = node == nullptr && left > no_node_poll_ms;
        wait_for(object, polled ? no_node_poll_ms : left);
        if (status_of(*io) != nt_status::pending) break;
        if (pin_is_cancelled(request.pin) || io_time_left(request) == 0) {
            cancel_own(request, io);
            *own = true;
            break;
        }
    }
    // A fired pin's event is clear again afterwards; the request's completion, when it comes
    // later than this look at its status, sets the event anew.
    if (armed) kvsync_event_disarm(node, request.pin);
    while (status_of(*io) == nt_status::pending) wait_for(object, no_node_poll_ms);
    return status_of(*io);
}

err_t async_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    if (pin_is_cancelled(request.pin)) {
        *own = true;
        return err::operation_aborted;
    }
    const bool disk = (request.kind & io_kind::type_mask) == io_kind::disk;
    LARGE_INTEGER position{};
    if (disk)
        if (const err_t error = file_query_info(request.handle, nt_class::file_position, &position,
                                                sizeof position))
            return error;
    kvsync_event_node_t* node = kvsync_event_get();
    IO_STATUS_BLOCK io{};
    io.Status = nt_status::pending;  // the system writes it only when the request ends
    NTSTATUS status = start_request(request, kvsync_event_handle(node), &io, buffer, length,
                                    disk ? &position : nullptr);
    if (status == nt_status::pending) status = async_wait(request, node, &io, own);
    if (node != nullptr) {
        NtClearEvent(kvsync_event_handle(node));
        kvsync_event_put(node);
    }
    *moved = nt_status::is_error(status) ? 0 : u32(io.Information);
    if (disk && *moved > 0) {
        position.QuadPart += *moved;
        file_set_info(request.handle, nt_class::file_position, &position, sizeof position);
    }
    return nt_status::error_from_status(status);
}

}  // namespace

err_t io_file_type(kv_handle_t handle, io_file_type_t* type) {
    SetLastError(NO_ERROR);
    const DWORD file_type = GetFileType(native(handle));
    switch (file_type) {
        case FILE_TYPE_DISK:
            *type = io_file_type_t::disk;
            return err::success;
        case FILE_TYPE_CHAR:
            *type = io_file_type_t::character;
            return err::success;
        case FILE_TYPE_PIPE:
            *type = io_file_type_t::pipe;
            return err::success;
        default:
            break;
    }
    // An unknown type is only a failure when the system says so.
    const DWORD error = file_type == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
    *type = io_file_type_t::other;
    return error;
}

io_native_mode_t io_native_mode(kv_handle_t handle) {
    ULONG mode = 0;
    if (file_query_info(handle, nt_class::file_mode, &mode, sizeof mode) != err::success)
        return io_native_mode_t::rejected;
    return mode & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT)
               ? io_native_mode_t::synchronous
               : io_native_mode_t::asynchronous;
}

err_t io_transfer_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    *moved = 0;
    switch (io_method(request)) {
        case io_kind::by_console:
            return console_read(request, buffer, length, moved, own);
        case io_kind::native_sync:
            return sync_call(request, buffer, length, moved, own);
        case io_kind::native_async:
            return async_call(request, buffer, length, moved, own);
        default:
            return io_plain_call(request, buffer, length, moved, own);
    }
}
