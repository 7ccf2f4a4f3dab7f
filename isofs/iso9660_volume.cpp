// ISO 9660 volume reader.
//
// On disk: a volume descriptor (sector 16 onwards) holds the volume identifier, the escape
// sequences that select the name encoding of a supplementary descriptor, the creation and
// modification dates and the root directory record. A directory is a run of directory records
// in its extent; records never cross a sector boundary, and zero bytes fill the rest of a
// sector. Each record gives its length, the length of an extended attribute record in front of
// the data, the data's extent location and length, a recording date, flags, the interleave
// parameters and the identifier. A file larger than one extent is recorded as consecutive
// records with the same identifier; identifiers of files carry a version suffix (";1").
//
// Strategy: only the fields named in iso9660_layout.h are read; the system use area and the
// path tables are not. A directory is read once, in one pass over its extents through a node
// stream; every record becomes a child node at once, except further extents of the previous
// file, which extend it. Extended attribute records, which hold the file times where they
// exist, are read later by queued work in disc order.
#include "isofs/iso9660_volume.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/owner.h"
#include "base/str.h"
#include "isofs/iso9660_layout.h"
#include "isofs/iso9660_time.h"
#include "isofs/node_stream.h"

namespace IsoFs {

using namespace iso9660;

namespace {

constexpr u32 name_buffer_size = 500;

u32 sectors_for(u32 bytes) { return u32((u64(bytes) + sector_size - 1) / sector_size); }

}  // namespace

// One block per directory read: the stream's sector, the record, and the name conversions.
struct LumoVolume::Scratch {
    u8 sector[sector_size];
    u8 record[sector_size];
    char16_t wide[name_buffer_size];
    char name[name_buffer_size];
    u8 previous_identifier[name_buffer_size];
};

// The file the last record described, which a record with the same identifier extends.
struct LumoVolume::Previous {
    Node* node;
    u32 identifier_length;
};

void LumoVolume::Delete() {
    std::free(label_);
    delete this;
}

err_t LumoVolume::Info(u64* create_time, char16_t** label) {
    *create_time = creation_time_;
    *label = str::heap_dup(label_);
    return err::success;
}

SeVolumeKind LumoVolume::Kind() const {
    if (kind_ == descriptor_kind::primary) return SeVolumeKind::iso9660;
    if (encoding_ == name_encoding::ucs2) return SeVolumeKind::joliet;
    return kind_ == descriptor_kind::enhanced ? SeVolumeKind::iso9660_1999
                                              : SeVolumeKind::supplementary;
}

void LumoVolume::RunWork(ExpandWorkState* item, u8* buffer, u32 buffer_size) {
    const unique_t<ExpandWorkState> owned(item);
    if (buffer_size >= ear::fixed_size &&
        media_.ReadImage(item->position, buffer, ear::fixed_size) == err::success) {
        item->node->create_time = DecDateTimeToFileTime(buffer + ear::creation_date);
        item->node->write_time = DecDateTimeToFileTime(buffer + ear::modification_date);
    }
}

err_t LumoVolume::ReadDirectory(Node* node, bool*) {
    static_assert(sizeof(Scratch) == 2 * sector_size + 2000);
    const heap_t<Scratch> scratch(static_cast<Scratch*>(std::malloc(sizeof(Scratch))));
    if (scratch == nullptr) return err::out_of_memory;
    const err_t error = ReadRecords(node, *scratch);
    // The end of the directory data ends the directory.
    return error == err::end_of_data ? err::success : error;
}

err_t LumoVolume::ReadRecords(Node* directory, Scratch& scratch) {
    NodeStream stream(media_);
    stream.Start(directory, scratch.sector);
    Previous previous{nullptr, 0};
    u8* record = scratch.record;
    for (;;) {
        u64 position = 0;
        err_t error = stream.Read(record, 1, &position);
        while (error == err::success && record[dr::length] == 0) {
            error = stream.Align(sector_size_);
            if (error == err::success) error = stream.Read(record, 1, &position);
        }
        if (error != err::success) return error;
        const u32 length = record[dr::length];
        if (length < dr::min_length || position % sector_size_ + length > sector_size_)
            return err::bad_format;
        error = stream.Read(record + 1, length - 1, nullptr);
        if (error != err::success) return error;
        error = AddRecord(directory, record, position, scratch, previous);
        if (error != err::success) return error;
    }
}

err_t LumoVolume::AddRecord(Node* directory, const u8* record, u64 position, Scratch& scratch,
                            Previous& previous) {
    const u32 n = record[dr::identifier_length];
    if (dr::identifier + n > record[dr::length]) return err::bad_format;
    const u8* identifier = record + dr::identifier;
    // The "." and ".." records.
    if (n == 0 || (n == 1 && identifier[0] <= 1)) return err::success;

    const bool interleaved = record[dr::file_unit_size] != 0 || record[dr::interleave_gap] != 0;
    const u32 location = load_be32(record + dr::location);
    const u32 data_length = load_be32(record + dr::data_length);
    if (previous.node != nullptr && previous.identifier_length == n &&
        std::memcmp(scratch.previous_identifier, identifier, n) == 0) {
        // A further extent of the same file; the multi-extent flag is not needed to tell.
        return interleaved ? err::success : media_.AddExtent(previous.node, location, data_length);
    }
    // The data follows the extended attribute record.
    const u32 ea_sectors = record[dr::ea_length] != 0 ? 1 : 0;
    if (!interleaved && location > 0xFFFFFFFFu - ea_sectors) return err::bad_format;

    const u32 full =
        identifier_to_utf8(encoding_, identifier, n, scratch.wide, scratch.name, name_buffer_size);
    const bool is_directory = (record[dr::flags] & dr::flag_directory) != 0;
    const u32 lookup = is_directory || kind_ == descriptor_kind::enhanced
                           ? full
                           : versionless_length(scratch.name, full);
    Node* child = nullptr;
    const err_t error =
        media_.AddChild(directory, this, scratch.name, lookup, full, position + 1,
                        is_directory ? node_type::directory : node_type::file, &child);
    if (error != err::success) return error;

    if (record[dr::ea_length] >= ear::fixed_size) {
        // Without memory the record is simply not read.
        auto* work = new (std::nothrow) ExpandWorkState(child);
        if (work != nullptr) media_.QueueWork(work, u64(location) * sector_size_);
    }
    if (!interleaved) {
        // An interleaved file keeps size 0 and no data.
        child->write_time = RecordingDateToFileTime(record + dr::recording_date);
        child->size = data_length;
        child->first_extent = {nullptr, location + ea_sectors, sectors_for(data_length)};
    }
    previous = {child, n};
    std::memcpy(scratch.previous_identifier, identifier, n);
    return err::success;
}

err_t AddIsoVolume(Media& media, const char* name, const u8* descriptor, u64 position, u32 kind) {
    const u32 encoding = name_encoding_of(kind, descriptor);
    if (encoding == 0) return err::success;
    const u8* root = descriptor + vd::root_record;
    const u32 root_location = load_be32(root + dr::location);
    const u32 root_ea_sectors = root[dr::ea_length] != 0 ? 1 : 0;
    if (root_location > 0xFFFFFFFFu - root_ea_sectors) return err::success;

    char16_t label[label_units];
    decode_label(encoding, descriptor + vd::volume_identifier, label);
    char16_t* heap_label = str::heap_dup(label);
    const u64 creation_time = DecDateTimeToFileTime(descriptor + vd::creation_date);
    auto* volume = heap_label == nullptr
                       ? nullptr
                       : new (std::nothrow)
                             LumoVolume(media, kind, encoding, creation_time, heap_label);
    if (volume == nullptr) {
        std::free(heap_label);
        return err::out_of_memory;
    }

    const u32 name_length = str::len(name);
    Node* node = nullptr;
    const err_t error = media.AddChild(media.MediaDirectory(), volume, name, name_length,
                                       name_length, position, node_type::directory, &node);
    if (error != err::success) {
        volume->Delete();
        return error;
    }
    node->volume_root = 1;
    node->write_time = DecDateTimeToFileTime(descriptor + vd::modification_date);
    node->create_time = creation_time;
    node->size = load_be32(root + dr::data_length);
    node->first_extent = {nullptr, root_location + root_ea_sectors, sectors_for(u32(node->size))};
    media.SetRoot(node);
    return err::success;
}

}  // namespace IsoFs
