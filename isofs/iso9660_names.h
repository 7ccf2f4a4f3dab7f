// Names and labels of ISO 9660 volumes: the three name encodings, chosen by the descriptor kind
// and its escape sequences, and the version suffixes of file identifiers.
#pragma once

#include "base/types.h"

namespace IsoFs::iso9660 {

namespace name_encoding {
inline constexpr u32 ansi = 1;  // 8-bit text in the ANSI code page
inline constexpr u32 ucs2 = 2;  // UCS-2 big-endian (Joliet)
inline constexpr u32 utf8 = 3;
}  // namespace name_encoding

namespace descriptor_kind {
inline constexpr u32 primary = 1;
inline constexpr u32 supplementary = 2;
inline constexpr u32 enhanced = 3;
}  // namespace descriptor_kind

// Room for a label of 49 characters and its terminator.
inline constexpr u32 label_units = 50;

// The name encoding of a descriptor of the kind, or 0 when an escape sequence names one this
// reader does not know (the descriptor is then ignored).
u32 name_encoding_of(u32 kind, const u8* descriptor);

// The volume identifier (32 bytes) as a label without trailing spaces.
void decode_label(u32 encoding, const u8* identifier, char16_t label[label_units]);

// A file identifier of `length` bytes as UTF-8 in out (out_size bytes, cut at whole characters);
// wide holds at least length / 2 + 1 units of scratch. Returns the bytes stored.
u32 identifier_to_utf8(u32 encoding, const u8* identifier, u32 length, char16_t* wide, char* out,
                       u32 out_size);

// The length of a file name without its version suffix: "README.TXT;1" is looked up as
// "README.TXT", "NOEXT.;1" as "NOEXT". Names without a plain version (";0", ";A", a trailing
// ";", a version above 32767) keep their length.
u32 versionless_length(const char* name, u32 length);

}  // namespace IsoFs::iso9660
