// UDF timestamps as FILETIME values; 0 when a timestamp is not a valid date.
#pragma once

#include "base/types.h"

namespace IsoFs {

// The 12-byte timestamp: type and time zone, year, month, day, hour, minute, second,
// centiseconds, hundreds of microseconds, microseconds. A local time (type 1) is turned into
// UTC by its recorded offset.
u64 UdfTimeToFileTime(const u8 timestamp[12]);

}  // namespace IsoFs
