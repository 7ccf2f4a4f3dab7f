/*
 * Converts local times to UTC by modular subtraction, so negative offsets add.
 */
#include "isofs/disc_calendar.h"

namespace IsoFs {

u64 local_to_utc(u64 local, i64 offset_units) {
    if (local == 0) return 0;
    if (offset_units > 0 && local < u64(offset_units)) return 0;
    return local - u64(offset_units);
}

}  // namespace IsoFs
