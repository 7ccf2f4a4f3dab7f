// The standard reflected CRC-32 (polynomial 0xEDB88320) in its chainable form:
// crc32(crc32(0, a), b) equals crc32(0, a followed by b); crc32(0, "123456789") is 0xCBF43926.
#pragma once

#include "base/types.h"

u32 crc32(u32 previous, const void* bytes, u32 length);
