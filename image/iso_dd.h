// Raw disc images: the image file is the disc, sector for sector.
#pragma once

#include "image/reader_registry.h"

// The header the raw-image probe needs: the volume descriptors of sectors 16 to 67.
inline constexpr u32 iso_dd_header_length = 0x22000;

// Accepts a file whose sector 16 begins with an ISO 9660 primary volume descriptor or one of
// the UDF volume structure descriptors: end_of_data for a header too short to hold it, else
// bad_format when none is there, invalid_parameter when no full path can be made.
err_t iso_dd_probe(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                   u32 header_length);
