#include "base/file_transfer.h"

#include "base/file_transfer_platform.h"

namespace {

enum class outcome_t { moved, soft_end, peer_gone, aborted, failed };

outcome_t outcome_of(err_t error) {
    switch (error) {
        case err::success:
            return outcome_t::moved;
        case err::end_of_data:
        case err::output_full:
        case err::disk_full:
            return outcome_t::soft_end;
        case err::net_unexpected:
        case err::net_name_deleted:
        case err::broken_pipe:
        case err::no_data:
        case err::connection_aborted:
            return outcome_t::peer_gone;
        case err::operation_aborted:
            return outcome_t::aborted;
        default:
            return outcome_t::failed;
    }
}

// One system call a chunk, with no cancellation of its own: `call` is system_read or
// system_write.
template <auto call>
class plain_transfer_c final : public transfer_i {
public:
    explicit plain_transfer_c(kv_handle_t handle) : handle_(handle) {}
    err_t transfer(u8* buffer, u32 request, u32* moved) override {
        return call(handle_, buffer, request, moved);
    }
    err_t own_abort_result() override { return err::success; }

private:
    kv_handle_t handle_;
};

}  // namespace

err_t transfer_loop(kv_handle_t handle, transfer_i& io, u8* buffer, u32 length, u32 minimum,
                    u32* done) {
    if (done != nullptr) *done = 0;
    if (handle == handle_invalid) return err::invalid_handle;
    u32 total = 0;
    err_t result = err::success;
    for (;;) {
        const u32 request = length - total < transfer_chunk ? length - total : transfer_chunk;
        u32 moved = 0;
        const err_t error = io.transfer(buffer + total, request, &moved);
        bool go_on = false;
        switch (outcome_of(error)) {
            case outcome_t::moved:
                if (moved > request) moved = request;
                total += moved;
                go_on = moved == transfer_chunk || (moved > 0 && total < minimum);
                break;
            case outcome_t::soft_end:
                if (total < minimum) result = error;
                break;
            case outcome_t::peer_gone:
                if (total < minimum) result = err::broken_pipe;
                break;
            case outcome_t::aborted:
                result = io.own_abort_result();
                go_on = result == err::success && total < minimum;
                break;
            case outcome_t::failed:
                result = error;
                break;
        }
        if (!go_on || total == length) break;
    }
    if (done != nullptr) *done = total;
    return result;
}

err_t file_read(kv_handle_t handle, void* buffer, u32 length, u32* done) {
    plain_transfer_c<system_read> io(handle);
    return transfer_loop(handle, io, static_cast<u8*>(buffer), length, 0, done);
}

err_t file_write(kv_handle_t handle, const void* buffer, u32 length, u32* done) {
    plain_transfer_c<system_write> io(handle);
    return transfer_loop(handle, io, static_cast<u8*>(const_cast<void*>(buffer)), length,
                         length > 0 ? 1 : 0, done);
}
