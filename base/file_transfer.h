// Reads and writes of handles. Every form runs the same loop over one kind of transfer call,
// which moves at most transfer_chunk bytes at a time.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/types.h"

inline constexpr u32 transfer_chunk = 16777216;

// One kind's transfer call, driven by transfer_loop.
class transfer_i {
public:
    // Moves at most `request` bytes into or out of `buffer`; `moved` receives the count.
    virtual err_t transfer(u8* buffer, u32 request, u32* moved) = 0;
    // Called after a call ended with 995: the loop's result when that abort was this
    // transfer's own cancellation (995, or 121 once its deadline passed), 0 when it came from
    // elsewhere.
    virtual err_t own_abort_result() = 0;

protected:
    ~transfer_i() = default;
};

// Moves up to `length` bytes in chunks. It goes on after a full chunk, and after a call that
// moved something while fewer than `minimum` bytes are done. End of data and a full disk
// (38, 39, 112) and a peer that went away (59, 64, 109, 232, 1236, the latter reported as 109)
// stop it, failing only below the minimum. `done` (optional) receives the bytes moved. A
// handle of all-ones gives 6.
err_t transfer_loop(kv_handle_t handle, transfer_i& io, u8* buffer, u32 length, u32 minimum,
                    u32* done);

// Plain synchronous reads and writes. One successful read is enough (0 bytes is the end of the
// data, not an error); a write of a non-empty buffer must move at least one byte.
err_t file_read(kv_handle_t handle, void* buffer, u32 length, u32* done);
err_t file_write(kv_handle_t handle, const void* buffer, u32 length, u32* done);
