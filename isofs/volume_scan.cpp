// The volume scan. Every session's descriptor area starts 16 sectors into the session and is a
// run of 2048-byte descriptors, each beginning with a type byte, a 5-byte standard identifier
// and a version byte; the first descriptor this system does not know ends the area. The scan
// reads at most 50 descriptors per session, so a missing terminator costs nothing.
#include "isofs/volume_scan.h"

#include <cstring>

#include "base/format.h"
#include "isofs/iso9660_volume.h"
#include "isofs/media.h"

namespace IsoFs {

namespace {

constexpr u32 first_descriptor_sector = 16;
constexpr u32 descriptor_area_sectors = 50;
constexpr u32 volume_name_size = 20;

struct KnownDescriptor {
    u8 type;
    char identifier[6];
    u8 version;
    int classification;
};

constexpr KnownDescriptor known_descriptors[] = {
    {1, "CD001", 1, descriptor_class::primary},
    {2, "CD001", 1, descriptor_class::supplementary},
    {2, "CD001", 2, descriptor_class::enhanced},
    {0, "NSR02", 1, descriptor_class::udf},
    {0, "NSR03", 1, descriptor_class::udf},
    {0, "CD001", 1, descriptor_class::skipped},    // boot record
    {3, "CD001", 1, descriptor_class::skipped},    // volume partition descriptor
    {255, "CD001", 1, descriptor_class::skipped},  // set terminator
    {0, "BEA01", 1, descriptor_class::skipped},
    {0, "BOOT2", 1, descriptor_class::skipped},
    {0, "CDW02", 2, descriptor_class::skipped},
};

}  // namespace

int classify_descriptor(const u8* sector) {
    for (const KnownDescriptor& d : known_descriptors)
        if (sector[0] == d.type && std::memcmp(sector + 1, d.identifier, 5) == 0 &&
            sector[6] == d.version)
            return d.classification;
    return descriptor_class::end;
}

err_t Media::ScanSession(u8* buffer, u64 start, u32 session, u32 session_count, bool* udf_present) {
    constexpr u64 area_end = u64(first_descriptor_sector + descriptor_area_sectors) * sector_size;
    if (start > ~u64(0) - area_end) return err::success;
    u32 k = 0;
    for (u64 p = start + u64(first_descriptor_sector) * sector_size; p < start + area_end;
         p += sector_size) {
        // The end of the image ends the area; a sector the reader cannot deliver ends it too,
        // and stays the media's read fault (an image without a root then fails to open). A
        // sector that could not be decoded for want of memory fails the scan.
        if (const err_t e = ReadImage(p, buffer, sector_size))
            return e == err::out_of_memory ? e : err::success;
        const int classification = classify_descriptor(buffer);
        ++k;
        char name[volume_name_size];
        if (session_count <= 1)
            format_into(name, volume_name_size, "%s%02u", "volume", k);
        else
            format_into(name, volume_name_size, "%s%02u%s%02u", "session", session + 1, "volume",
                        k);
        switch (classification) {
            case descriptor_class::primary:
            case descriptor_class::supplementary:
            case descriptor_class::enhanced: {
                const err_t error = AddIsoVolume(*this, name, buffer, p, u32(classification));
                if (error != err::success) return error;
                break;
            }
            case descriptor_class::udf:
                // Uses up a volume number without producing a name.
                *udf_present = true;
                break;
            case descriptor_class::skipped:
                --k;
                break;
            default:
                return err::success;
        }
    }
    return err::success;
}

err_t Media::ScanVolumes(u8* buffer, bool* udf_present) {
    const u32 sessions = reader_->disc_session_count();
    err_t error = err::success;
    if (sessions == 0) error = ScanSession(buffer, 0, 0, 0, udf_present);
    for (u32 s = 0; s < sessions && error == err::success; ++s)
        error = ScanSession(buffer, reader_->disc_session_start(s), s, sessions, udf_present);
    // Memory that ran out is told to the mount, which does not open on an earlier volume.
    if (error == err::out_of_memory) return error;
    return root_ != nullptr ? err::success : error;
}

}  // namespace IsoFs
