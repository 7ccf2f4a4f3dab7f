// The records and areas the container writer makes: part and media records, the patch area and
// the extension records with the locator, byte for byte as the format's checks read them.
#pragma once

#include "base/errors.h"
#include "image/ciso_format.h"
#include "image/ciso_writer.h"

// Writes the record's CRC: the CRC-32 of its bytes from offset 8 to its end.
void ciso_seal_record(u8* record, u32 size);

// The 96 bytes of a part record, sealed.
void ciso_encode_part_record(const CisoPartRecord& record, u8* out);
// The 192 bytes of a media record with the record's index hash, sealed.
void ciso_encode_media_record(const CisoMediaRecord& record, u8* out);

// The size of the patch area: 87 for a patch that is empty or not inside an image of
// `image_size` bytes, or for an area beyond 32 bits.
err_t ciso_patch_area_size(const CisoWritePatch* patches, u32 count, u64 image_size, u32* size);
// Writes the area of that size, padding included.
void ciso_encode_patch_area(const CisoWritePatch* patches, u32 count, u8* area);

// The bytes of the extension records behind the media record, the locator last: 87 for
// records without the locator (a reader would not find the media record in front of them), for
// a record of the locator's or the encrypted container's type, or beyond 32 bits in all.
err_t ciso_extensions_size(const CisoWriteExtension* extensions, u32 count, bool locator,
                           u32* size);
// Writes the records of that size; the locator points `size` bytes back from the region end,
// at the media record's end.
void ciso_encode_extensions(const CisoWriteExtension* extensions, u32 count, bool locator,
                            const CisoId& media_id, u8* out, u32 size);
