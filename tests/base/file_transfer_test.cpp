#include "base/file_transfer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A transfer kind that answers from a script: per call, the bytes it moves (capped at the
// request) and its result; after the script every call moves all it is asked for.
class ScriptedTransfer final : public transfer_i {
public:
    struct Step {
        u32 moved;
        err_t error;
    };
    explicit ScriptedTransfer(std::vector<Step> script, err_t own_abort = 0)
        : script_(std::move(script)), own_abort_(own_abort) {}

    err_t transfer(u8*, u32 request, u32* moved) override {
        requests.push_back(request);
        const size_t call = requests.size() - 1;
        if (call >= script_.size()) {
            *moved = request;
            return err::success;
        }
        *moved = script_[call].moved < request ? script_[call].moved : request;
        return script_[call].error;
    }
    err_t own_abort_result() override { return own_abort_; }

    std::vector<u32> requests;

private:
    std::vector<Step> script_;
    err_t own_abort_;
};

constexpr kv_handle_t some_handle = 0x10;

TEST(TransferLoop, ChunksAndMinimums) {
    std::vector<u8> buffer(2 * transfer_chunk + 5);
    const u32 length = u32(buffer.size());
    struct {
        std::vector<ScriptedTransfer::Step> script;
        u32 minimum;
        err_t result;
        u32 done;
        std::vector<u32> requests;
    } const cases[] = {
        // Full chunks go on by themselves; the rest follows.
        {{}, 0, 0, length, {transfer_chunk, transfer_chunk, 5}},
        // One short call is enough without a minimum...
        {{{100, 0}}, 0, 0, 100, {transfer_chunk}},
        // ...and calls that move something go on below it.
        {{{3, 0}, {3, 0}, {3, 0}, {3, 0}}, 10, 0, 12, std::vector<u32>(4, transfer_chunk)},
        // A call that moves nothing ends it.
        {{{3, 0}, {0, 0}}, 10, 0, 3, {transfer_chunk, transfer_chunk}},
        // End of data and a full disk fail only below the minimum.
        {{{3, 0}, {0, err::end_of_data}},
         10,
         err::end_of_data,
         3,
         {transfer_chunk, transfer_chunk}},
        {{{0, err::disk_full}}, 0, 0, 0, {transfer_chunk}},
        {{{0, err::output_full}}, 1, err::output_full, 0, {transfer_chunk}},
        // A peer that went away is reported as a broken pipe below the minimum.
        {{{0, err::no_data}}, 1, err::broken_pipe, 0, {transfer_chunk}},
        {{{0, err::connection_aborted}}, 0, 0, 0, {transfer_chunk}},
        // An abort from elsewhere is retried below the minimum.
        {{{0, err::operation_aborted}, {4, 0}}, 1, 0, 4, {transfer_chunk, transfer_chunk}},
        {{{0, err::operation_aborted}}, 0, 0, 0, {transfer_chunk}},
        // Any other error ends it with that error, keeping the count of what moved.
        {{{transfer_chunk, 0}, {0, err::access_denied}},
         0,
         err::access_denied,
         transfer_chunk,
         {transfer_chunk, transfer_chunk}},
    };
    for (const auto& c : cases) {
        ScriptedTransfer io(c.script);
        u32 done = 99;
        EXPECT_EQ(transfer_loop(some_handle, io, buffer.data(), length, c.minimum, &done),
                  c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(io.requests, c.requests);
    }
}

TEST(TransferLoop, OwnCancellationEndsIt) {
    u8 buffer[8];
    for (err_t own : {err::operation_aborted, err::timeout}) {
        ScriptedTransfer io({{2, 0}, {0, err::operation_aborted}}, own);
        u32 done = 0;
        EXPECT_EQ(transfer_loop(some_handle, io, buffer, 8, 8, &done), own);
        EXPECT_EQ(done, 2u);
    }
}

TEST(TransferLoop, EmptyTransferIsOneCall) {
    ScriptedTransfer io({});
    u32 done = 9;
    EXPECT_EQ(transfer_loop(some_handle, io, nullptr, 0, 0, &done), err::success);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(io.requests, std::vector<u32>{0});
    ScriptedTransfer none({});
    EXPECT_EQ(transfer_loop(handle_invalid, none, nullptr, 0, 0, nullptr), err::invalid_handle);
    EXPECT_TRUE(none.requests.empty());
}

}  // namespace
