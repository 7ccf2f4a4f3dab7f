#include "isofs/iso9660_time.h"

#include "base/calendar.h"
#include "isofs/disc_calendar.h"

namespace IsoFs {

namespace {

constexpr i64 units_per_quarter_hour = 9000000000;

// The decimal number in count characters; characters are not checked, so anything that is not
// a digit yields a field the calendar rejects or an unlikely date.
i32 digits(const u8* d, u32 count) {
    i32 value = 0;
    for (u32 i = 0; i < count; ++i) value = value * 10 + (i32(d[i]) - '0');
    return value;
}

}  // namespace

u64 DecDateTimeToFileTime(const u8 d[17]) {
    const u64 local =
        filetime_from_civil(digits(d, 4), digits(d + 4, 2), digits(d + 6, 2), digits(d + 8, 2),
                            digits(d + 10, 2), digits(d + 12, 2), digits(d + 14, 2) * 10);
    return local_to_utc(local, i8(d[16]) * units_per_quarter_hour);
}

u64 RecordingDateToFileTime(const u8 d[7]) {
    const u64 local = filetime_from_civil(1900 + d[0], d[1], d[2], d[3], d[4], d[5], 0);
    return local_to_utc(local, i8(d[6]) * units_per_quarter_hour);
}

}  // namespace IsoFs
