// Calendar times of disc structures as FILETIME values (100 ns units since 1601-01-01 UTC).
#pragma once

#include "base/types.h"

namespace IsoFs {

// A UTC calendar date and time, under the rules of the Windows conversion: years 1601 to
// 30827, real dates, hours below 24, minutes and seconds below 60, milliseconds below 1000.
// Anything else (negative fields included) gives 0.
u64 CivilToFileTime(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second,
                    i32 millisecond);

// A local time recorded with its offset from UTC (offset_units 100 ns units ahead of UTC) as
// UTC; 0 stays 0, and a result before 1601 is 0.
u64 LocalToUtc(u64 local, i64 offset_units);

}  // namespace IsoFs
