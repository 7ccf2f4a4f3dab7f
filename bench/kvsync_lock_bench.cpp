// The synchronisation library's lock against std::mutex: an uncontended acquire/release pair,
// and four threads handing one lock around.
//
// glibc leaves the lock prefix off its mutex operations for as long as the process has never
// had a second thread, so the uncontended pairs are measured twice: first in a single-threaded
// process, then once a thread has existed (the situation every lock of the system is in).
// Benchmarks run in registration order, so the single-threaded runs come first.
#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>

#include "base/kvsync_lock.h"

namespace {

constexpr int contending_threads = 4;

kvsync_lock_t shared_lock;
std::mutex shared_mutex;
u64 shared_counter;

// range(0) != 0: the pair is measured in a process that has had another thread.
void set_up_process(const benchmark::State& state) {
    if (state.range(0) == 0) return;
    static const bool threaded = [] {
        std::thread([] {}).join();
        return true;
    }();
    benchmark::DoNotOptimize(threaded);
}

void kvsync_lock_uncontended(benchmark::State& state) {
    set_up_process(state);
    kvsync_lock_t lock{};
    for (auto _ : state) {
        kvsync_lock(&lock);
        benchmark::ClobberMemory();
        kvsync_unlock(&lock);
    }
}

void std_mutex_uncontended(benchmark::State& state) {
    set_up_process(state);
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}

// Every acquire that finds the lock held queues behind the holder and is handed the lock in
// arrival order.
void kvsync_lock_contended(benchmark::State& state) {
    for (auto _ : state) {
        kvsync_lock(&shared_lock);
        ++shared_counter;
        kvsync_unlock(&shared_lock);
    }
}

void std_mutex_contended(benchmark::State& state) {
    for (auto _ : state) {
        shared_mutex.lock();
        ++shared_counter;
        shared_mutex.unlock();
    }
}

}  // namespace

BENCHMARK(kvsync_lock_uncontended)->ArgName("threaded_process")->Arg(0);
BENCHMARK(std_mutex_uncontended)->ArgName("threaded_process")->Arg(0);
BENCHMARK(kvsync_lock_uncontended)->ArgName("threaded_process")->Arg(1);
BENCHMARK(std_mutex_uncontended)->ArgName("threaded_process")->Arg(1);
BENCHMARK(kvsync_lock_contended)->Threads(contending_threads)->UseRealTime();
BENCHMARK(std_mutex_contended)->Threads(contending_threads)->UseRealTime();

BENCHMARK_MAIN();
