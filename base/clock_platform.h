// The system's clocks under clock.cpp.
#pragma once

#include "base/clock.h"
#include "base/types.h"

// The system's 64-bit millisecond count, or none when the system lacks it.
tick64_fn clock_tick64_function();
// The system's 32-bit millisecond count.
u32 clock_tick32();
void clock_sleep(u32 ms);
