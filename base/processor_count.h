// How many processors this process may run on: the width of parallel work.
#pragma once

#include "base/types.h"

// At least 1.
u32 processor_count();
