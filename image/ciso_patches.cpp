// Patch area.
//
// Entries start at area offset 0 and at every multiple of 32 after the previous one's
// 16 + length bytes: {u32 tag, u32 length, u64 image offset, data}. Tag "ptch" marks a patch;
// other tags are skipped by their length; a length of 0 ends the area, as does its end. Patches
// stay in area order: where they overlap, the later one is laid over the earlier.
#include "image/ciso_patches.h"

#include "image/ciso_format.h"

err_t ciso_list_patches(const u8* area, u32 area_size, CisoPatch* patches, u32 capacity,
                        u32* count) {
    *count = 0;
    u32 found = 0;
    u64 at = 0;
    while (at < area_size) {
        if (area_size - at < CisoPatchRecord::data_at) return err::bad_format;
        const u8* entry = area + at;
        const u32 length = load_le32(entry + CisoPatchRecord::length_at);
        if (length == 0) break;
        if (area_size - at - CisoPatchRecord::data_at < length) return err::bad_format;
        if (load_le32(entry + CisoPatchRecord::tag_at) == ciso_magic_patch) {
            const u64 start = load_le64(entry + CisoPatchRecord::image_offset_at);
            if (length > ~u64(0) - start) return err::bad_format;
            if (found < capacity)
                patches[found] = {start, start + length, entry + CisoPatchRecord::data_at};
            ++found;
        }
        at = ciso_round_up(at + CisoPatchRecord::data_at + length);
    }
    *count = found;
    return err::success;
}
