// Calendar dates and times as FILETIME values (100-ns units since 1601-01-01 UTC), by the rules
// of the Windows conversion: years 1601 to 30827, real dates of the proleptic Gregorian calendar,
// hours below 24, minutes and seconds below 60, milliseconds below 1000. Anything else gives 0.
#pragma once

#include "base/types.h"

u64 filetime_from_civil(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second,
                        u32 milliseconds);
