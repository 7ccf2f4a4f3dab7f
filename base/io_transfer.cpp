#include "base/io_transfer.h"

#include "base/clock.h"
#include "base/file_transfer.h"
#include "base/file_transfer_platform.h"
#include "base/io_transfer_platform.h"
#include "base/kvsync_wait.h"

namespace {

u64 deadline_after(u32 timeout_ms) {
    return timeout_ms >= kvsync_no_timeout ? io_no_deadline : tick_ms() + timeout_ms;
}

class io_transfer_c final : public transfer_i {
public:
    explicit io_transfer_c(const io_request_t& request) : request_(request) {}

    err_t transfer(u8* buffer, u32 length, u32* moved) override {
        own_ = false;
        return io_transfer_call(request_, buffer, length, moved, &own_);
    }
    err_t own_abort_result() override {
        // Only an abort raised on this side is translated. The clock picks the result: timeout
        // once the deadline is reached, otherwise operation_aborted.
        if (!own_) return err::success;
        return io_time_left(request_) == 0 ? err::timeout : err::operation_aborted;
    }

private:
    const io_request_t& request_;
    bool own_ = false;
};

err_t io_transfer(kv_handle_t handle, u8* kind, pin_i* pin, u32 timeout_ms, bool write, u8* buffer,
                  u32 minimum, u32 length, u32* done) {
    if (done != nullptr) *done = 0;
    if (!handle_valid(handle)) return err::invalid_handle;
    u8 found = 0;
    if (kind == nullptr) kind = &found;
    // A caller that keeps its kind between calls pays for the detection once; zero means not yet
    // known. With a null pointer it is detected on each call.
    if (*kind == 0)
        if (const err_t error = io_kind_determine(handle, kind)) return error;
    // The deadline is computed once, so the time limit covers the whole loop and does not start
    // again with each partial transfer.
    const io_request_t request{handle, *kind, write, pin, deadline_after(timeout_ms)};
    io_transfer_c io(request);
    return transfer_loop(handle, io, buffer, length, minimum, done);
}

}  // namespace

err_t io_kind_determine(kv_handle_t handle, u8* kind) {
    *kind = 0;
    if (!handle_valid(handle)) return err::invalid_handle;
    io_file_type_t type = io_file_type_t::other;
    if (const err_t error = io_file_type(handle, &type)) return error;
    u32 mode = 0;
    if (type == io_file_type_t::character && console_mode_get(handle, &mode) == err::success) {
        *kind = io_kind::console | io_kind::by_console;
        return err::success;
    }
    const u8 what = type == io_file_type_t::disk    ? io_kind::disk
                    : type == io_file_type_t::other ? io_kind::other
                                                    : io_kind::pipe;
    switch (io_native_mode(handle)) {
        case io_native_mode_t::synchronous:
            *kind = what | io_kind::native_sync;
            break;
        case io_native_mode_t::asynchronous:
            *kind = what | io_kind::native_async;
            break;
        case io_native_mode_t::rejected:
            *kind = what | io_kind::plain;
            break;
    }
    return err::success;
}

err_t io_read(kv_handle_t handle, u8* kind, pin_i* pin, u32 timeout_ms, void* buffer, u32 minimum,
              u32 length, u32* done) {
    return io_transfer(handle, kind, pin, timeout_ms, false, static_cast<u8*>(buffer), minimum,
                       length, done);
}

err_t io_write(kv_handle_t handle, u8* kind, pin_i* pin, u32 timeout_ms, const void* buffer,
               u32 length, u32* done) {
    // The whole length is also the minimum. The const is cast away to share one path with reading;
    // the write flag selects the direction.
    return io_transfer(handle, kind, pin, timeout_ms, true,
                       static_cast<u8*>(const_cast<void*>(buffer)), length, length, done);
}

u32 io_time_left(const io_request_t& request) {
    if (request.deadline == io_no_deadline) return kvsync_no_timeout;
    const u64 now = tick_ms();
    // The deadline lies less than kvsync_no_timeout ahead of the start, so what is left fits.
    return now >= request.deadline ? 0 : u32(request.deadline - now);
}

u8 io_method(const io_request_t& request) {
    const u8 method = request.kind & io_kind::method_mask;
    // The console method serves reads only, so a console write becomes a plain call.
    return method == io_kind::by_console && request.write ? io_kind::plain : method;
}

bool pin_is_cancelled(pin_i* pin) { return pin != nullptr && pin->cancelled() != 0; }

err_t io_plain_call(const io_request_t& request, u8* buffer, u32 length, u32* moved, bool* own) {
    *moved = 0;
    // The pin is checked only before the system call starts, and the deadline is not consulted
    // here. Setting own marks the abort as this side's.
    if (pin_is_cancelled(request.pin)) {
        *own = true;
        return err::operation_aborted;
    }
    return request.write ? system_write(request.handle, buffer, length, moved)
                         : system_read(request.handle, buffer, length, moved);
}

// Returns the length without a final line end. Four bytes ending in CR LF give 2; three bytes
// ending in CR give 2 and set lf_pending, because the LF may still follow. A final LF without CR
// before it is kept.
u32 console_drop_line_end(const u8* data, u32 moved, bool* lf_pending) {
    *lf_pending = false;
    if (moved >= 2 && data[moved - 2] == '\r' && data[moved - 1] == '\n') return moved - 2;
    if (moved >= 1 && data[moved - 1] == '\r') {
        *lf_pending = true;
        return moved - 1;
    }
    return moved;
}
