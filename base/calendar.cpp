/*
 * Builds the count from whole days, then seconds, then milliseconds, after a range check that the
 * day arithmetic relies on.
 */
#include "base/calendar.h"

namespace {

constexpr u64 units_per_millisecond = 10000;

constexpr bool is_leap(u32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr u32 days_in_month(u32 year, u32 month) {
    constexpr u8 days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The index needs month in 1 to 12, so the caller's check tests the month before it asks for
    // the month's length.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to year-month-day.
constexpr u64 days_since_1601(u32 year, u32 month, u32 day) {
    const u64 y = year - 1601;
    // Leap days of the full years gone by: 1970 gives y = 369 and 134685 + 92 - 3 + 0 = 134774.
    u64 days = y * 365 + y / 4 - y / 100 + y / 400;
    for (u32 m = 1; m < month; ++m) days += days_in_month(year, m);
    return days + day - 1;
}
static_assert(days_since_1601(1970, 1, 1) == 134774);

}  // namespace

u64 filetime_from_civil(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second,
                        u32 milliseconds) {
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month) || hour > 23 || minute > 59 || second > 59 ||
        milliseconds > 999)
        return 0;
    const u64 ms =
        (days_since_1601(year, month, day) * 86400 + hour * 3600u + minute * 60u + second) * 1000 +
        milliseconds;
    return ms * units_per_millisecond;
}
