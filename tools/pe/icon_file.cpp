// The .ico file: a 6-byte header (reserved 0, type 1 for icons, image count) and one 16-byte
// entry per image (12 bytes that describe it, then the offset of its data in the file). The
// group resource has the same header and 14-byte entries: the 12 bytes, then the image's
// RT_ICON id.
#include "tools/pe/icon_file.h"

#include <cstring>

#include "tools/pe/pe_image.h"

namespace {

constexpr u32 header_size = 6;
constexpr u32 type_at = 2;
constexpr u32 count_at = 4;
constexpr u16 type_icon = 1;
constexpr u32 file_entry_size = 16;
// These bytes include the data size at entry_size_at, so a group entry receives it with the same
// copy.
constexpr u32 entry_description_size = 12;
constexpr u32 entry_size_at = 8;
constexpr u32 entry_offset_at = 12;
constexpr u32 group_entry_size = 14;
constexpr u32 max_images = 0xFFFF;
constexpr u8 png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr u32 dib_header_size = 40;  // BITMAPINFOHEADER

bool is_image_data(const u8* data, u32 size) {
    if (size >= sizeof png_signature && std::memcmp(data, png_signature, sizeof png_signature) == 0)
        return true;
    return size >= dib_header_size && load_le32(data) == dib_header_size;
}

}  // namespace

err_t icon_file_parse(const u8* bytes, u32 size, std::vector<IconImage>* out) {
    out->clear();
    if (size < header_size || load_le16(bytes) != 0 || load_le16(bytes + type_at) != type_icon)
        return err::bad_format;
    const u32 count = load_le16(bytes + count_at);
    if (count == 0 || u64(count) * file_entry_size > size - header_size) return err::bad_format;
    std::vector<IconImage> images;
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = bytes + header_size + i * file_entry_size;
        const u32 image_size = load_le32(entry + entry_size_at);
        const u32 offset = load_le32(entry + entry_offset_at);
        if (image_size == 0 || offset > size || image_size > size - offset ||
            !is_image_data(bytes + offset, image_size))
            return err::bad_format;
        images.push_back({entry, bytes + offset, image_size});
    }
    *out = std::move(images);
    return err::success;
}

err_t pe_icon_set(PeResourceEditor& editor, const std::vector<IconImage>& images) {
    if (images.empty() || images.size() > max_images) return err::invalid_parameter;
    pe_resources_remove_type(editor, pe_resource_number(pe_type_icon));
    pe_resources_remove_type(editor, pe_resource_number(pe_type_group_icon));
    const PeResourceId language = pe_resource_number(pe_language_default);
    std::vector<u8> group(header_size + images.size() * group_entry_size, 0);
    store_le16(group.data() + type_at, type_icon);
    store_le16(group.data() + count_at, u32(images.size()));
    for (u32 i = 0; i < images.size(); ++i) {
        const u16 id = u16(i + 1);
        const PeResource icon{pe_resource_number(pe_type_icon),
                              pe_resource_number(id),
                              language,
                              0,
                              images[i].data,
                              images[i].size};
        if (err_t e = pe_resources_set(editor, icon)) return e;
        u8* entry = group.data() + header_size + i * group_entry_size;
        std::memcpy(entry, images[i].entry, entry_description_size);
        store_le16(entry + entry_description_size, id);
    }
    const PeResource directory{pe_resource_number(pe_type_group_icon),
                               pe_resource_number(pe_icon_group_name),
                               language,
                               0,
                               group.data(),
                               u32(group.size())};
    return pe_resources_set(editor, directory);
}

u32 pe_icon_count(const PeResourceEditor& editor) {
    const PeResourceId type = pe_resource_number(pe_type_group_icon);
    for (u32 i = 0; i < editor.count; ++i) {
        const PeResource& group = editor.resources[i];
        if (pe_resource_id_compare(group.type, type) != 0) continue;
        if (group.size < header_size) return 0;
        const u32 count = load_le16(group.data + count_at);
        return u64(count) * group_entry_size <= group.size - header_size ? count : 0;
    }
    return 0;
}
