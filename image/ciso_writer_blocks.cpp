// Parallel block encoding. The calling thread reads block i into slot i % slots and hands out
// one permit of the jobs gate; a worker that takes a permit takes the next block number, so the
// block it gets is always one that has been read. It encodes the slot with its own encoder and
// posts the slot's gate; the calling thread waits for the slots in block order, hands each
// result on and refills the slot. Results thus reach the sink in block order whatever thread
// made them, and two slots per worker let the reading run ahead of the slowest block.
//
// At the end (or after a failure) the calling thread marks the last block number handed out
// and gives every worker one more permit: a worker that then draws a number at or past the mark
// leaves, posting the finished gate, which the calling thread waits for before anything shared
// is freed. Workers come from the base worker pool and go back to it idle.
#include "image/ciso_writer_blocks.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/gate.h"
#include "base/kvsync_wait.h"
#include "base/owner.h"
#include "base/worker_pool.h"

namespace {

constexpr u32 slots_per_worker = 2;

struct Slot {
    unique_array_t<u8> block;
    unique_array_t<u8> scratch;
    CisoStoredBlock stored{};
    err_t status = err::success;
    kvsync_gate_t encoded{};
};

class Run;

struct Worker {
    Run* run;
    destroyed_t<CisoBlockEncoder> encoder;
};

class Run {
public:
    // One encoder per thread and two slots per worker (one slot without workers). The first
    // encoder and slot must be had; other threads are given up when their encoders or slots find
    // no memory (a 32-bit process runs out of address space long before 64 LZMA encoders), which
    // changes nothing in the output.
    err_t init(const CisoBlockEncoding& encoding, u32 threads) {
        block_size = encoding.block_size;
        const u32 encoders = threads > 1 ? threads : 1;
        workers.reset(new (std::nothrow) Worker[encoders]);
        if (!workers) return err::out_of_memory;
        for (; encoder_count < encoders; ++encoder_count) {
            Worker& worker = workers[encoder_count];
            worker.run = this;
            const err_t e = ciso_block_encoder_create(encoding, worker.encoder.out());
            if (e == err::out_of_memory && encoder_count > 0) break;
            if (e != err::success) return e;
        }
        const u32 wanted = encoder_count > 1 ? encoder_count * slots_per_worker : 1;
        slots.reset(new (std::nothrow) Slot[wanted]);
        if (!slots) return err::out_of_memory;
        while (slot_count < wanted && add_slot()) {
        }
        return slot_count != 0 ? err::success : err::out_of_memory;
    }

    // A worker per encoder, but no more than there are slots to work on, and fewer when the
    // pool cannot start them.
    void start_workers() {
        const u32 wanted = encoder_count < slot_count ? encoder_count : slot_count;
        if (wanted < 2) return;
        while (started < wanted && kvsync_run(worker_main, &workers[started])) ++started;
    }

    err_t encode(CisoImageSource& image, u64 image_size, u64 block_count, CisoBlockSink& sink) {
        err_t error = err::success;
        u64 delivered = 0;
        while (error == err::success && delivered < block_count) {
            while (posted < block_count && posted - delivered < slot_count) {
                Slot& slot = slots[posted % slot_count];
                error = fill(image, image_size, block_count, slot);
                if (error != err::success) break;
                hand_out(slot);
                ++posted;
            }
            if (delivered == posted) break;
            Slot& slot = slots[delivered % slot_count];
            gate_wait(&slot.encoded, nullptr, kvsync_no_timeout);
            if (error == err::success)
                error =
                    slot.status != err::success ? slot.status : sink.block(delivered, slot.stored);
            ++delivered;
        }
        return error;
    }

    // Lets every worker go and waits until none of them touches the run any more.
    void stop() {
        stop_at.store(posted);
        for (u32 i = 0; i < started; ++i) gate_post(&jobs);
        for (u32 i = 0; i < started; ++i) gate_wait(&finished, nullptr, kvsync_no_timeout);
        started = 0;
    }

private:
    static void worker_main(void* data) {
        const Worker& worker = *static_cast<Worker*>(data);
        Run& run = *worker.run;
        for (;;) {
            gate_wait(&run.jobs, nullptr, kvsync_no_timeout);
            const u64 index = run.next.fetch_add(1);
            if (index >= run.stop_at.load()) break;
            Slot& slot = run.slots[index % run.slot_count];
            slot.status =
                worker.encoder->encode(slot.block.get(), slot.scratch.get(), &slot.stored);
            gate_post(&slot.encoded);
        }
        gate_post(&run.finished);
    }

    bool add_slot() {
        Slot& slot = slots[slot_count];
        slot.block.reset(new (std::nothrow) u8[block_size]);
        slot.scratch.reset(new (std::nothrow) u8[block_size]);
        if (slot.block && slot.scratch) {
            ++slot_count;
            return true;
        }
        slot.block.reset();
        slot.scratch.reset();
        return false;
    }

    err_t fill(CisoImageSource& image, u64 image_size, u64 block_count, Slot& slot) {
        const u64 offset = posted * block_size;
        const u32 length = posted + 1 < block_count ? block_size : u32(image_size - offset);
        if (err_t e = image.read(offset, slot.block.get(), length)) return e;
        std::memset(slot.block.get() + length, 0, block_size - length);
        return err::success;
    }

    void hand_out(Slot& slot) {
        if (started != 0) {
            gate_post(&jobs);
            return;
        }
        CisoBlockEncoder& encoder = *workers[0].encoder;
        slot.status = encoder.encode(slot.block.get(), slot.scratch.get(), &slot.stored);
        gate_post(&slot.encoded);
    }

    u32 block_size = 0;
    unique_array_t<Worker> workers;
    u32 encoder_count = 0;
    u32 started = 0;
    unique_array_t<Slot> slots;
    u32 slot_count = 0;
    u64 posted = 0;  // blocks read and handed out
    kvsync_gate_t jobs{};
    std::atomic<u64> next{0};
    std::atomic<u64> stop_at{~u64(0)};
    kvsync_gate_t finished{};
};

}  // namespace

err_t ciso_encode_blocks(const CisoBlockEncoding& encoding, CisoImageSource& image, u64 image_size,
                         u64 block_count, u32 threads, CisoBlockSink& sink) {
    Run run;
    if (err_t e = run.init(encoding, threads)) return e;
    run.start_workers();
    const err_t error = run.encode(image, image_size, block_count, sink);
    run.stop();
    return error;
}
