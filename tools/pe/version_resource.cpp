// VS_VERSIONINFO: a tree of blocks, each a u16 length (the block with its children, without
// the padding behind it), a u16 value length (in bytes for binary values, in UTF-16 units for
// texts), a u16 type (0 binary, 1 text), the key as zero-terminated UTF-16, padding to a
// multiple of 4 from the start of the resource, the value, padding, and the child blocks, each
// starting at a multiple of 4. The root "VS_VERSION_INFO" holds VS_FIXEDFILEINFO (52 bytes) and
// the children "StringFileInfo" (string tables of "KEY" = text blocks) and "VarFileInfo" (the
// "Translation" pairs of language and code page).
#include "tools/pe/version_resource.h"

#include "base/byte_order.h"
#include "base/str.h"
#include "tools/pe/pe_image.h"

namespace {

constexpr char16_t root_key[] = u"VS_VERSION_INFO";
constexpr char16_t string_file_info_key[] = u"StringFileInfo";
// The digits are the language 0x0409 and the code page 0x04B0, which is 1200. They must agree with
// the "Translation" pair below, from which programs form the name of the table to query.
constexpr char16_t string_table_key[] = u"040904B0";  // English (United States), UTF-16
constexpr char16_t var_file_info_key[] = u"VarFileInfo";
constexpr char16_t translation_key[] = u"Translation";
constexpr u16 language = pe_language_default;
constexpr u16 code_page = 1200;  // UTF-16LE
constexpr u16 type_binary = 0;
constexpr u16 type_text = 1;
constexpr u32 block_head_size = 6;
constexpr u32 block_alignment = 4;
constexpr size_t max_block_size = 0xFFFF;  // a block's length is 16 bits

// VS_FIXEDFILEINFO.
constexpr u32 fixed_size = 52;
constexpr u32 fixed_signature = 0xFEEF04BD;
constexpr u32 fixed_structure_version = 0x00010000;
constexpr u32 fixed_flags_mask = 0x3F;  // VS_FFI_FILEFLAGSMASK
constexpr u32 fixed_os = 0x00040004;    // VOS_NT_WINDOWS32
constexpr u32 fixed_type = 1;           // VFT_APP
constexpr u32 fixed_file_version_at = 8;
constexpr u32 fixed_product_version_at = 16;
constexpr u32 fixed_flags_mask_at = 24;
constexpr u32 fixed_os_at = 32;
constexpr u32 fixed_type_at = 36;
constexpr u32 version_numbers = 4;
// Each of the four numbers takes 16 bits of the 64-bit version.
constexpr u64 version_number_max = 0xFFFF;

// Counts from the start of the vector, which is right because the root block starts at offset 0.
void pad(std::vector<u8>& out) {
    while (out.size() % block_alignment != 0) out.push_back(0);
}

void put_u16(std::vector<u8>& out, u32 value) {
    u8 bytes[2];
    store_le16(bytes, u16(value));
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void put_text(std::vector<u8>& out, std::u16string_view text) {
    for (char16_t unit : text) put_u16(out, unit);
    put_u16(out, 0);
}

// Starts a block with its value; `end_block` settles its length once its children are written.
size_t begin_block(std::vector<u8>& out, std::u16string_view key, u16 type, const u8* value,
                   u32 value_bytes, u32 value_length) {
    // The padding goes in front of the new block, not behind the previous one, so the length of a
    // finished sibling leaves it out while a parent still open counts it.
    pad(out);
    const size_t start = out.size();
    // A placeholder for the length, which end_block fills in.
    put_u16(out, 0);
    // Passed apart from value_bytes because texts count units here and binary values count bytes.
    put_u16(out, value_length);
    put_u16(out, type);
    put_text(out, key);
    // Done even when there is no value, so that the key's padding is part of the block.
    pad(out);
    out.insert(out.end(), value, value + value_bytes);
    // An offset and not a pointer, since the vector may move as it grows.
    return start;
}

void end_block(std::vector<u8>& out, size_t start) {
    store_le16(out.data() + start, u32(out.size() - start));
}

// The value length includes the terminator. Key "A" with value "B" gives 6 bytes of head, 4 of
// key, 2 of padding and 4 of value: length 16, value length 2.
void put_string(std::vector<u8>& out, const VersionString& string) {
    std::vector<u8> value;
    put_text(value, string.value);
    const size_t start = begin_block(out, string.key, type_text, value.data(), u32(value.size()),
                                     u32(string.value.size() + 1));
    end_block(out, start);
}

std::vector<u8> fixed_info(const VersionFacts& facts) {
    std::vector<u8> fixed(fixed_size, 0);
    store_le32(fixed.data(), fixed_signature);
    store_le32(fixed.data() + 4, fixed_structure_version);
    store_le32(fixed.data() + fixed_file_version_at, u32(facts.file_version >> 32));
    store_le32(fixed.data() + fixed_file_version_at + 4, u32(facts.file_version));
    store_le32(fixed.data() + fixed_product_version_at, u32(facts.product_version >> 32));
    store_le32(fixed.data() + fixed_product_version_at + 4, u32(facts.product_version));
    store_le32(fixed.data() + fixed_flags_mask_at, fixed_flags_mask);
    store_le32(fixed.data() + fixed_os_at, fixed_os);
    store_le32(fixed.data() + fixed_type_at, fixed_type);
    return fixed;
}

u64 fixed_version(const u8* at) { return u64(load_le32(at)) << 32 | load_le32(at + 4); }

// One block of the resource, checked to lie within its parent.
struct Block {
    u32 end;
    std::u16string key;
    u16 type;
    u32 value_at;
    // As stored: UTF-16 units for a text, bytes for a binary value. For a text it may claim more
    // than the block holds.
    u32 value_length;
    // Rounded up, so it may lie past `end`; each_child then finds no children.
    u32 children_at;
};

u32 align(u32 at) { return u32(pe_round_up(at, block_alignment)); }

bool parse_block(const u8* data, u32 at, u32 limit, Block* out) {
    if (at > limit || limit - at < block_head_size) return false;
    const u32 length = load_le16(data + at);
    if (length < block_head_size || length > limit - at) return false;
    out->end = at + length;
    out->value_length = load_le16(data + at + 2);
    out->type = load_le16(data + at + 4);
    out->key.clear();
    u32 i = at + block_head_size;
    for (;; i += 2) {
        if (out->end - i < 2) return false;
        const char16_t unit = char16_t(load_le16(data + i));
        if (unit == 0) break;
        out->key.push_back(unit);
    }
    out->value_at = align(i + 2);
    if (out->value_at > out->end) out->value_at = out->end;
    const u64 value_bytes =
        out->type == type_text ? u64(out->value_length) * 2 : u64(out->value_length);
    u64 value_end = u64(out->value_at) + value_bytes;
    // Some compilers count a text's length in bytes: it then reaches past its block, which
    // holds nothing behind it.
    if (value_end > out->end && out->type == type_text) value_end = out->end;
    if (value_end > out->end) return false;
    out->children_at = align(u32(value_end));
    return true;
}

// The text value of a block: its units up to the first zero unit.
std::u16string text_value(const u8* data, const Block& block) {
    std::u16string text;
    for (u32 i = block.value_at; block.end - i >= 2; i += 2) {
        const char16_t unit = char16_t(load_le16(data + i));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// Calls `visit` for each child of `parent`; false when one is malformed.
template <class Visit>
bool each_child(const u8* data, const Block& parent, Visit visit) {
    for (u32 at = parent.children_at; at < parent.end;) {
        Block child{};
        if (!parse_block(data, at, parent.end, &child)) return false;
        // A false from the visitor ends the walk and is passed up, which is how a malformed block
        // deep in the tree reaches the outermost call.
        if (!visit(child)) return false;
        // A block's length leaves out the padding behind it, so the next sibling starts at the
        // next multiple of 4.
        at = align(child.end);
    }
    return true;
}

}  // namespace

// Ignores ASCII case and returns the entry of version_keys, so the caller gets the spelling of
// that list; null when the key is not in it.
const char* version_key(const std::string& key) {
    for (const char* known : version_keys) {
        const std::string_view name = known;
        if (name.size() != key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = str::ascii_lower(u8(name[i])) == str::ascii_lower(u8(key[i]));
        if (same) return known;
    }
    return nullptr;
}

bool version_number_parse(const std::string& text, u64* out) {
    *out = 0;
    // Numbers not given stay 0 and count as the last ones: "1.2" gives 0x0001000200000000.
    u64 numbers[version_numbers] = {};
    u32 count = 0;
    size_t i = 0;
    while (true) {
        // Reached with four numbers only after another dot, so "1.2.3.4." and "1.2.3.4.5" are both
        // refused.
        if (count == version_numbers) return false;
        const size_t first = i;
        u64 value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + u64(text[i] - '0');
            // Checked after each digit, so a long row of digits is refused long before the value
            // could overflow.
            if (value > version_number_max) return false;
        }
        // At least one digit is needed, which refuses an empty text, "1..2" and "1.".
        if (i == first) return false;
        numbers[count++] = value;
        if (i == text.size()) break;
        if (text[i++] != '.') return false;
    }
    for (u64 number : numbers) *out = *out << 16 | number;
    return true;
}

err_t version_resource_build(const VersionFacts& facts, std::vector<u8>* built) {
    built->clear();
    std::vector<u8> out;
    const std::vector<u8> fixed = fixed_info(facts);
    const size_t root =
        begin_block(out, root_key, type_binary, fixed.data(), fixed_size, fixed_size);
    const size_t file_info = begin_block(out, string_file_info_key, type_text, nullptr, 0, 0);
    const size_t table = begin_block(out, string_table_key, type_text, nullptr, 0, 0);
    for (const VersionString& string : facts.strings) put_string(out, string);
    end_block(out, table);
    end_block(out, file_info);
    const size_t var_info = begin_block(out, var_file_info_key, type_text, nullptr, 0, 0);
    u8 translation[4];
    store_le16(translation, language);
    store_le16(translation + 2, code_page);
    const size_t var = begin_block(out, translation_key, type_binary, translation, 4, 4);
    end_block(out, var);
    end_block(out, var_info);
    if (out.size() > max_block_size) return err::invalid_parameter;
    end_block(out, root);
    *built = std::move(out);
    return err::success;
}

err_t version_resource_read(const u8* data, u32 size, VersionFacts* out) {
    *out = {};
    Block root{};
    if (!parse_block(data, 0, size, &root) || root.key != root_key) return err::bad_format;
    if (root.type != type_binary || root.value_length != fixed_size ||
        load_le32(data + root.value_at) != fixed_signature)
        return err::bad_format;
    VersionFacts facts;
    facts.file_version = fixed_version(data + root.value_at + fixed_file_version_at);
    facts.product_version = fixed_version(data + root.value_at + fixed_product_version_at);
    bool table_read = false;
    const bool well_formed = each_child(data, root, [&](const Block& info) {
        if (info.key != string_file_info_key) return true;
        return each_child(data, info, [&](const Block& table) {
            if (table_read) return true;
            table_read = true;
            return each_child(data, table, [&](const Block& string) {
                facts.strings.push_back({string.key, text_value(data, string)});
                return true;
            });
        });
    });
    if (!well_formed) return err::bad_format;
    *out = std::move(facts);
    return err::success;
}

err_t pe_version_set(PeResourceEditor& editor, const VersionFacts& facts) {
    const PeResourceId type = pe_resource_number(pe_type_version);
    std::vector<u8> block;
    if (err_t e = version_resource_build(facts, &block)) return e;
    pe_resources_remove_type(editor, type);
    const PeResource resource{type,
                              pe_resource_number(pe_version_name),
                              pe_resource_number(pe_language_default),
                              0,
                              block.data(),
                              u32(block.size())};
    return pe_resources_set(editor, resource);
}
