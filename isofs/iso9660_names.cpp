/*
 * Interprets the text fields of ISO 9660 volumes. The encoding is derived once from a descriptor's
 * kind and escape sequences, then passed to the label and identifier decoders, which branch on it
 * in the same way. Version suffixes are handled separately, on names already converted to
 * single-byte characters or UTF-8.
 */
#include "isofs/iso9660_names.h"

#include <cstring>

#include "base/codepage.h"
#include "base/str.h"
#include "isofs/iso9660_layout.h"

namespace IsoFs::iso9660 {

namespace {

struct EscapeSequence {
    char text[4];
    u32 encoding;
};

// The escape sequences of the supplementary and enhanced descriptors that name an encoding.
constexpr EscapeSequence escape_sequences[] = {
    {"%/@", name_encoding::ucs2}, {"%/C", name_encoding::ucs2}, {"%/E", name_encoding::ucs2},
    {"%/G", name_encoding::utf8}, {"%/H", name_encoding::utf8}, {"%/I", name_encoding::utf8},
};

constexpr u32 max_version = 32767;

}  // namespace

u32 name_encoding_of(u32 kind, const u8* descriptor) {
    if (kind == descriptor_kind::primary) return name_encoding::ansi;
    const auto* escapes = reinterpret_cast<const char*>(descriptor + vd::escape_sequences);
    // With no escape sequence, the descriptor kind alone decides.
    if (escapes[0] == 0)
        return kind == descriptor_kind::enhanced ? name_encoding::utf8 : name_encoding::ansi;
    // The field is read as a terminated string; its last byte counts as the terminator.
    const u32 length = str::len_n(escapes, vd::escape_sequences_size - 1);
    for (const EscapeSequence& e : escape_sequences)
        if (length == 3 && std::memcmp(escapes, e.text, 3) == 0) return e.encoding;
    // An unrecognised sequence yields 0 rather than a guessed encoding.
    return 0;
}

void decode_label(u32 encoding, const u8* identifier, char16_t label[label_units]) {
    const auto* text = reinterpret_cast<const char*>(identifier);
    const u32 bytes = str::len_n(text, vd::volume_identifier_size);
    if (encoding == name_encoding::ucs2) {
        constexpr u32 units = vd::volume_identifier_size / 2;
        for (u32 i = 0; i < units; ++i) label[i] = load_be16(identifier + 2 * i);
        label[units] = 0;
    } else if (encoding == name_encoding::utf8) {
        str::convert(label, label_units, text, bytes);
    } else {
        ansi_to_wide(label, label_units, text, bytes);
    }
    u32 n = str::len(label);
    while (n > 0 && label[n - 1] == u' ') label[--n] = 0;
}

// Only the UCS-2 branch uses `wide`, which needs room for length / 2 units and a terminator; an
// odd last byte is dropped.
u32 identifier_to_utf8(u32 encoding, const u8* identifier, u32 length, char16_t* wide, char* out,
                       u32 out_size) {
    const auto* text = reinterpret_cast<const char*>(identifier);
    if (encoding == name_encoding::ucs2) {
        const u32 units = length / 2;
        for (u32 i = 0; i < units; ++i) wide[i] = load_be16(identifier + 2 * i);
        wide[units] = 0;
        str::convert(out, out_size, wide, units);
    } else if (encoding == name_encoding::utf8) {
        str::copy_n(out, out_size, text, length);
    } else {
        ansi_to_utf8(out, out_size, text, length);
    }
    return str::len(out);
}

u32 versionless_length(const char* name, u32 length) {
    u32 semicolon = length;
    for (u32 i = 0; i < length; ++i)
        if (name[i] == ';') semicolon = i;
    // This also covers a name without a semicolon, where `semicolon` still equals `length`, and
    // one that ends in a semicolon.
    if (semicolon + 1 >= length || name[semicolon + 1] == '0') return length;
    u32 version = 0;
    for (u32 i = semicolon + 1; i < length; ++i) {
        if (!str::is_digit(u8(name[i]))) return length;
        version = version * 10 + u32(name[i] - '0');
        // Checking after each digit keeps a long run of digits from overflowing `version`.
        if (version > max_version) return length;
    }
    // A dot left bare before the version goes too: "README.;1" gives 6, while "A.TXT;1" gives 5. A
    // name that is only a dot keeps it.
    return semicolon > 1 && name[semicolon - 1] == '.' ? semicolon - 1 : semicolon;
}

}  // namespace IsoFs::iso9660
