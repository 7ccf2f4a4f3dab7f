// ISO 9660 volumes: the tree of a primary, supplementary (Joliet) or enhanced (ISO 9660:1999)
// volume descriptor.
#pragma once

#include "isofs/iso9660_names.h"
#include "isofs/media.h"

namespace IsoFs {

class LumoVolume final : public Volume {
public:
    LumoVolume(Media& media, u32 kind, u32 encoding, u64 creation_time, char16_t* label)
        : media_(media),
          kind_(kind),
          encoding_(encoding),
          creation_time_(creation_time),
          label_(label) {}

    void Delete() override;
    // Reads the extended attribute record of the item's node: its creation and write times.
    void RunWork(ExpandWorkState* item, u8* buffer, u32 buffer_size) override;
    err_t ReadDirectory(Node* node, bool* ran_work) override;
    err_t Info(u64* create_time, char16_t** label) override;
    SeVolumeKind Kind() const override;

private:
    struct Scratch;
    struct Previous;

    ~LumoVolume() = default;
    err_t ReadRecords(Node* directory, Scratch& scratch);
    err_t AddRecord(Node* directory, const u8* record, u64 position, Scratch& scratch,
                    Previous& previous);

    Media& media_;
    u32 sector_size_ = Media::sector_size;
    u32 kind_;      // iso9660::descriptor_kind
    u32 encoding_;  // iso9660::name_encoding
    u64 creation_time_;
    char16_t* label_;  // heap
};

// Adds the volume of a descriptor of the kind (1 primary, 2 supplementary, 3 enhanced) found at
// byte `position`: a directory `name` under ".$media" that becomes the media's root. A
// descriptor with an unknown escape sequence, or a root that cannot be addressed, is ignored.
err_t AddIsoVolume(Media& media, const char* name, const u8* descriptor, u64 position, u32 kind);

}  // namespace IsoFs
