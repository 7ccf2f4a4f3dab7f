// Names and labels of UDF volumes: OSTA compressed Unicode, whose first byte says how the
// characters follow (8: one byte each, 16: big-endian pairs).
#pragma once

#include "base/types.h"

namespace IsoFs::udf {

// A dstring field of field_size bytes (its last byte the length of the string) as a label of at
// most 49 characters without trailing spaces; an empty dstring leaves the label as it was.
void DecodeDString(const u8* field, u32 field_size, char16_t label[50]);

// A file identifier of length bytes as UTF-8 in out (out_size bytes, cut at whole characters);
// wide holds length units of scratch. Returns the bytes stored.
u32 file_identifier_to_utf8(const u8* identifier, u32 length, char16_t* wide, char* out,
                            u32 out_size);

}  // namespace IsoFs::udf
