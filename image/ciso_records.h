// Checks of the container's records: part and media records, extension records and the locator,
// and the search for the media record at the end of a part's region.
#pragma once

#include "base/errors.h"
#include "image/ciso_format.h"
#include "image/ciso_source.h"

// A part record's 96 bytes: bad_format when it is invalid (wrong magic or CRC), else 0 and the
// decoded record. *out is zeroed first.
err_t ciso_decode_part_record(const u8* record, CisoPartRecord* out);
// The version bytes and image type of a valid part or media record: 0, or unsupported_revision.
err_t ciso_check_head(const u8* record);

// Where one part's data lies in its file.
struct CisoPartExtent {
    u64 data_start;  // right after the part record
    u64 data_end;    // the region end; the media record's start in the part that holds it
};

// Reads and checks the part record at `region_start` of a region ending at `region_end`
// (0: at the end of the file; values rounded as host placement gives them). end_of_data when the
// region cannot hold a part record, bad_format when the region end is not a multiple of 32 or the
// record is invalid, or the read's error. The outputs are zeroed first.
err_t ciso_read_part(CisoPartSource& file, u64 region_start, u64 region_end, CisoPartRecord* record,
                     CisoPartExtent* extent);

// A media record's 192 bytes are accepted when they are valid, supported and carry the
// container's media identifier. Anything else is no media record at all, never an error.
bool ciso_media_record_accepted(const u8* record, const CisoId& media_id);
CisoMediaRecord ciso_decode_media_record(const u8* record);

// The locator's 64 bytes: true with the distance from the region end back to the media record's
// end when they are an extension record of exactly 64 bytes, of type locator, with a correct CRC
// and the container's media identifier.
bool ciso_locator_distance(const u8* record, const CisoId& media_id, u64* distance);

// Looks for the media record in a part whose data starts at `data_start` and whose region ends
// at `region_end`: at the very end of the region, else where the locator says. True with its
// 192 bytes in `record` and its end offset in *media_end; false when the part holds none (read
// failures included).
bool ciso_find_media_record(CisoPartSource& file, u64 data_start, u64 region_end,
                            const CisoId& media_id, u8* record, u64* media_end);

// One extension record head at `position` of a region ending at `region_end`: 0 with the
// record's size, or bad_format.
err_t ciso_check_extension_head(const u8* head, u64 position, u64 region_end, u32* size);
// Walks the extension records from the media record's end to the region end: 0, bad_format for
// a malformed head, or the read's error. `count` (optional) receives the records walked.
err_t ciso_walk_extensions(CisoPartSource& file, u64 media_end, u64 region_end,
                           u32* count = nullptr);
