// Calendar times of disc structures as FILETIME values (100 ns units since 1601-01-01 UTC).
#pragma once

#include "base/types.h"

namespace IsoFs {

// A local time recorded with its offset from UTC (offset_units 100 ns units ahead of UTC) as
// UTC; 0 stays 0, and a result before 1601 is 0.
u64 local_to_utc(u64 local, i64 offset_units);

}  // namespace IsoFs
