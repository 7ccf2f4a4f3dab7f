// Recognition of the volume descriptors in the descriptor area of a session: sectors 16 to 65.
#pragma once

#include "base/types.h"

namespace IsoFs {

namespace descriptor_class {
inline constexpr int end = 0;            // anything unknown ends the descriptor area
inline constexpr int primary = 1;        // ISO 9660 primary volume descriptor
inline constexpr int supplementary = 2;  // ISO 9660 supplementary (Joliet and others)
inline constexpr int enhanced = 3;       // ISO 9660:1999 enhanced volume descriptor
inline constexpr int udf = 4;            // an NSR descriptor: UDF is present
inline constexpr int skipped = -1;       // known, nothing to read
}  // namespace descriptor_class

// Classifies a descriptor by its first 7 bytes: type, standard identifier and version.
int classify_descriptor(const u8* sector);

}  // namespace IsoFs
