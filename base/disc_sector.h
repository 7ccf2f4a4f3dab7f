// The sector of a disc image: the unit of ISO 9660 and UDF addresses, of raw images and of the
// media's reads.
#pragma once

#include "base/types.h"

inline constexpr u32 disc_sector_size = 2048;
