// Fault injection for the sweeps: this test binary is linked with the heap and the file calls
// of our libraries wrapped (-Wl,--wrap), and with the C++ allocation operators replaced, so
// that the n-th allocation or the n-th file operation of a run can be made to fail.
//
// Allocations: malloc, calloc and realloc of our code (pools, the extraction's buffers, ...),
// and operator new in its nothrow forms (the container reader, the media, and liblzma and zlib,
// which allocate through it). The throwing operator new (the standard containers of the ciso
// tool and of the tests) is counted but never failed: code built without exceptions cannot
// survive its failure.
//
// File operations: open (but not of directories, which only listings and removals open), mkdir,
// read, write, futimens, close and rename, on descriptors opened while a sweep is armed (the
// console's and the tests' own are left alone).
#pragma once

#include <cstdint>

namespace fault {

// A failure point: the call stack (a few return addresses) of the operation that failed.
using point_t = std::uint64_t;

struct Tally {
    std::uint64_t calls = 0;     // operations counted while armed
    bool failed = false;         // whether the planned one was reached
    point_t point = 0;           // where it failed
    std::uint64_t throwing = 0;  // throwing operator new calls (never failed)
};

// Allocations: fail the `fail_at`-th counted allocation (1 is the first), and with `persistent`
// every later one too; 0 only counts.
void alloc_arm(std::uint64_t fail_at, bool persistent);
Tally alloc_disarm();

enum class IoMode {
    access_denied,  // the call fails with EACCES (error 5)
    disk_full,      // the call fails with ENOSPC (error 112)
    short_write,    // a write moves half of its bytes (at least one)
    end_of_data,    // a read finds the end of the file (error 38 for those that need bytes)
};
const char* io_mode_name(IoMode mode);

void io_arm(std::uint64_t fail_at, IoMode mode);
Tally io_disarm();

// Neither counts nor fails what the calling thread does while the object lives (the tests'
// own recording and checking inside a run).
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
};

}  // namespace fault
