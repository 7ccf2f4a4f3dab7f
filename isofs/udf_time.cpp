#include "isofs/udf_time.h"

#include "base/calendar.h"
#include "isofs/disc_calendar.h"
#include "isofs/udf_layout.h"

namespace IsoFs {

namespace {

constexpr i64 units_per_minute = 600000000;

// The signed 12-bit offset from UTC in minutes, below the 4-bit type.
i32 zone_offset(u16 type_and_zone) {
    const i32 offset = type_and_zone & 0xFFF;
    return offset >= 0x800 ? offset - 0x1000 : offset;
}

}  // namespace

u64 UdfTimeToFileTime(const u8 t[12]) {
    using namespace udf::timestamp;
    const u32 milliseconds = t[centiseconds] * 10u + t[hundreds_of_microseconds] / 10u;
    const u64 local = filetime_from_civil(load_le16(t + year), t[month], t[day], t[hour], t[minute],
                                          t[second], milliseconds);
    const u16 type_zone = load_le16(t + type_and_zone);
    const i32 offset = zone_offset(type_zone);
    // -2047 says that no time zone was recorded.
    if (type_zone >> 12 != type_local || offset == zone_unspecified) return local;
    return local_to_utc(local, offset * units_per_minute);
}

}  // namespace IsoFs
