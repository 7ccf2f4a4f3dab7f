#include "isofs/udf_names.h"

#include "base/byte_order.h"
#include "base/codepage.h"
#include "base/str.h"

namespace IsoFs::udf {

namespace {

constexpr u8 compression_8 = 8;
constexpr u8 compression_16 = 16;
constexpr u32 max_label_characters = 49;

bool is_compressed_unicode(u8 first) { return first == compression_8 || first == compression_16; }

// The characters of n bytes of compressed Unicode (the first byte the compression id) as at most
// max UTF-16 units; returns the units stored.
u32 compressed_units(const u8* bytes, u32 n, char16_t* out, u32 max) {
    u32 units = 0;
    if (bytes[0] == compression_8) {
        for (u32 i = 1; i < n && units < max; ++i) out[units++] = bytes[i];
    } else {
        for (u32 i = 1; i + 1 < n && units < max; i += 2) out[units++] = load_be16(bytes + i);
    }
    return units;
}

}  // namespace

void DecodeDString(const u8* field, u32 field_size, char16_t label[50]) {
    u32 n = field[field_size - 1];
    if (n == 0) return;
    // The length byte is no part of the string: a length beyond the field is cut to it.
    if (n > field_size - 1) n = field_size - 1;
    u32 units = 0;
    if (is_compressed_unicode(field[0])) {
        units = compressed_units(field, n, label, max_label_characters);
        label[units] = 0;
    } else {
        const auto* text = reinterpret_cast<const char*>(field);
        ansi_to_wide(label, max_label_characters + 1, text, str::len_n(text, n));
        units = str::len(label);
    }
    while (units > 0 && label[units - 1] == u' ') label[--units] = 0;
}

u32 file_identifier_to_utf8(const u8* identifier, u32 length, char16_t* wide, char* out,
                            u32 out_size) {
    if (is_compressed_unicode(identifier[0])) {
        const u32 units = compressed_units(identifier, length, wide, length);
        str::convert(out, out_size, wide, units);
    } else {
        // Raw bytes, the first included; a NUL ends the name.
        str::copy_n(out, out_size, reinterpret_cast<const char*>(identifier), length);
    }
    return str::len(out);
}

}  // namespace IsoFs::udf
