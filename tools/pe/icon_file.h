// Icons: an .ico file read into its images, and written into an executable as the system keeps
// them, each image an RT_ICON resource and the directory of them an RT_GROUP_ICON resource
// whose entries name the images' resource ids. Explorer shows the first group.
#pragma once

#include <vector>

#include "base/errors.h"
#include "base/types.h"
#include "tools/pe/pe_resources.h"

inline constexpr u16 pe_type_icon = 3;         // RT_ICON
inline constexpr u16 pe_type_group_icon = 14;  // RT_GROUP_ICON
inline constexpr u16 pe_icon_group_name = 1;

// One image of an .ico file: its directory entry's first 12 bytes (width, height, colour
// count, reserved, planes, bits per pixel, size), which the group entry repeats, and its data
// (a PNG stream or a DIB: BITMAPINFOHEADER, colours, XOR and AND masks). Both point into the
// file's bytes.
struct IconImage {
    const u8* entry;
    const u8* data;
    u32 size;
};

// The images of an .ico file. 11 (bad_format) when it is no icon file: a header that is not
// one of icons, no image, an image outside the file, or image data that is neither PNG nor a
// DIB.
err_t icon_file_parse(const u8* bytes, u32 size, std::vector<IconImage>* out);

// Replaces the executable's icons (every RT_ICON and RT_GROUP_ICON) with `images`: RT_ICON 1 to
// n and the group RT_GROUP_ICON 1, language 0x409. 87 for no image or more than 65535; 14.
err_t pe_icon_set(PeResourceEditor& editor, const std::vector<IconImage>& images);

// The images of the executable's first icon group; 0 when it has none.
u32 pe_icon_count(const PeResourceEditor& editor);
