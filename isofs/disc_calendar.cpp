#include "isofs/disc_calendar.h"

namespace IsoFs {

namespace {

constexpr u64 units_per_millisecond = 10000;
constexpr u64 milliseconds_per_day = 86400000;

constexpr bool is_leap(i32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr i32 days_in_month(i32 year, i32 month) {
    constexpr i32 days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to the date (the proleptic Gregorian calendar).
constexpr i64 days_since_1601(i32 year, i32 month, i32 day) {
    const i64 y = year - 1601;
    i64 days = y * 365 + y / 4 - y / 100 + y / 400;
    for (i32 m = 1; m < month; ++m) days += days_in_month(year, m);
    return days + day - 1;
}
static_assert(days_since_1601(1970, 1, 1) == 134774);

}  // namespace

u64 CivilToFileTime(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second,
                    i32 millisecond) {
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return 0;
    const u64 milliseconds = u64(days_since_1601(year, month, day)) * milliseconds_per_day +
                             ((u64(hour) * 60 + u64(minute)) * 60 + u64(second)) * 1000 +
                             u64(millisecond);
    return milliseconds * units_per_millisecond;
}

u64 LocalToUtc(u64 local, i64 offset_units) {
    if (local == 0) return 0;
    if (offset_units > 0 && local < u64(offset_units)) return 0;
    return local - u64(offset_units);
}

}  // namespace IsoFs
