// The calling thread's identifier as the system numbers threads (never 0).
#pragma once

#include "base/types.h"

u32 current_thread_id();
