// ISO 9660 dates as FILETIME values; 0 when a date is not valid.
#pragma once

#include "base/types.h"

namespace IsoFs {

// The 17-byte decimal form of volume descriptors and extended attribute records: 16 digits
// (year, month, day, hour, minute, second, hundredths) and a signed offset from UTC in
// 15-minute units.
u64 DecDateTimeToFileTime(const u8 d[17]);
// The 7-byte form of directory records: years since 1900, month, day, hour, minute, second and
// the signed offset in 15-minute units.
u64 RecordingDateToFileTime(const u8 d[7]);

}  // namespace IsoFs
