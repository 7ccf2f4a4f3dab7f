// UDF file entries, read by queued work in ascending disc position.
//
// On disk: a node's ICB extent holds its file entry (or extended file entry, which adds a
// creation time), or an indirect entry that names another ICB extent. An entry records the
// file type, flags whose low bits say how the data is described, the times, an extended
// attribute area and an extended attribute ICB, and the allocation descriptors: short (block
// in the entry's partition), long (block and partition) or extended ones, each an extent of
// data, or a pointer to an allocation extent descriptor holding further descriptors; or the
// data itself, embedded in the entry. Extended attributes are a header descriptor followed by
// attributes, of which the file times attribute gives a creation time.
//
// Strategy: a work item reads its ICB extent and keeps the last entry in it; the allocation
// descriptors become the node's extents, so a node's size is the sum of their lengths. An
// indirect entry or an allocation extent continues the item at another place, and extended
// attributes behind an ICB are read by the item (or a new one) at theirs. Each chain of
// continuations is watched for loops, and all work of the volume beyond the first sector of
// each item shares a budget of the image's sector count: a node whose chain loops or runs past
// the budget is malformed (status 11) and keeps no data.
#include <new>

#include "base/owner.h"
#include "isofs/node_stream.h"
#include "isofs/udf_layout.h"
#include "isofs/udf_time.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

using namespace udf;

namespace {

u32 sectors_for(u32 bytes) { return u32((u64(bytes) + sector_size - 1) / sector_size); }

void mark_damaged(Node* node) {
    node->first_extent = {};
    node->size = 0;
    node->data_offset = 0;
    if (node->status == node_status::unexpanded) node->status = err::bad_format;
}

// The extended attributes at offset..offset+length of a sector in memory: a file times
// attribute gives the node its creation time.
void walk_extended_attributes(Media& media, u8* bytes, u32 sector, u32 offset, u32 length,
                              Node* node) {
    using namespace extended_attributes;
    NodeStream stream(media);
    stream.StartInMemory(bytes, sector, offset, length);
    u8 header[attribute_header_size];
    while (stream.Read(header, attribute_header_size, nullptr) == err::success) {
        const u32 attribute = load_le32(header + attribute_length);
        // Too short to be one: the next 12 bytes are looked at.
        if (attribute < attribute_header_size) continue;
        u32 rest = attribute - attribute_header_size;
        if (attribute >= file_times_min_length &&
            load_le32(header + attribute_type) == file_times_type &&
            header[attribute_subtype] == file_times_subtype) {
            u8 times[file_times_read];
            if (stream.Read(times, file_times_read, nullptr) != err::success) return;
            if (load_le32(times + file_times_data_length) >= file_times_min_data &&
                (load_le32(times + file_times_existence) & existence_creation) != 0)
                node->create_time = UdfTimeToFileTime(times + file_times_first);
            rest = attribute - file_times_min_length;
        }
        if (stream.Read(nullptr, rest, nullptr) != err::success) return;
    }
}

// The node's type, attribute flags and times from its entry; false when the file type is one
// whose data is not read.
bool describe_entry(Node* node, const u8* entry, bool extended) {
    const u16 flags = load_le16(entry + icb_tag::flags);
    if ((flags & icb_tag::flag_archive) != 0) node->attribute_flags |= se_attribute::archive;
    if ((flags & icb_tag::flag_system) != 0) node->attribute_flags |= se_attribute::system;
    if (extended) {
        node->write_time = UdfTimeToFileTime(entry + extended_file_entry::modification_time);
        node->create_time = UdfTimeToFileTime(entry + extended_file_entry::creation_time);
    } else {
        node->write_time = UdfTimeToFileTime(entry + file_entry::modification_time);
    }
    constexpr u8 hidden_system = se_attribute::hidden | se_attribute::system;
    node->type = node_type::file;
    switch (entry[icb_tag::file_type]) {
        case file_type::directory:
            node->type = node_type::directory;
            return true;
        case file_type::unspecified:
        case file_type::regular:
        case file_type::virtual_allocation_table:
            return true;
        case file_type::symbolic_link:
        case file_type::metadata:
        case file_type::metadata_mirror:
            node->attribute_flags |= hidden_system;
            return true;
        default:
            node->attribute_flags |= hidden_system;
            return false;
    }
}

u32 descriptor_size(u32 type) {
    return type == allocation_type::short_ad  ? ad::short_size
           : type == allocation_type::long_ad ? ad::long_size
                                              : ad::extended_size;
}

}  // namespace

bool UdfVolume::Charge(UdfExpandWorkState* w) {
    if (!w->started) {
        w->started = true;
        return true;
    }
    if (work_budget_ == 0) return false;
    --work_budget_;
    return true;
}

// Brent's cycle detection: the mark moves to the current state whenever the steps since it last
// moved reach a power of two, so a chain that loops meets the mark within about twice the
// steps it took to close the loop.
bool UdfVolume::Follow(UdfExpandWorkState* w, const IcbAddress& next) {
    w->sector = next.sector;
    w->extent_length = next.length;
    w->partition_reference = next.reference;
    if (next.sector == w->mark_sector && next.length == w->mark_length &&
        next.reference == w->mark_reference)
        return false;
    if (++w->mark_steps == w->mark_power) {
        w->mark_sector = next.sector;
        w->mark_length = next.length;
        w->mark_reference = next.reference;
        w->mark_power *= 2;
        w->mark_steps = 0;
    }
    return true;
}

bool UdfVolume::WalkAllocationDescriptors(UdfExpandWorkState* w, u8* bytes, u32 sector, u32 offset,
                                          u32 length, bool* damaged) {
    Node* node = w->node;
    const u32 type = w->allocation_type;
    if (type == allocation_type::embedded) {
        // The data follows in the sector itself.
        if (node->size == 0) {
            node->first_extent = {nullptr, sector, 1};
            node->size = length;
            node->data_offset = u16(offset);
        }
        return false;
    }
    if (type > allocation_type::embedded || node->data_offset != 0) return false;

    NodeStream stream(media_);
    stream.StartInMemory(bytes, sector, offset, length);
    const u32 size = descriptor_size(type);
    u8 d[ad::extended_size];
    while (stream.Read(d, size, nullptr) == err::success) {
        const u32 recorded = load_le32(d + ad::length);
        const u32 extent_length = recorded & ad::length_mask;
        if (extent_length == 0) return false;
        u32 block = load_le32(d + ad::short_block);
        u32 reference = w->partition_reference;
        if (type == allocation_type::long_ad) {
            reference = load_le16(d + ad::long_partition);
        } else if (type == allocation_type::extended_ad) {
            block = load_le32(d + ad::extended_block);
            reference = load_le16(d + ad::extended_partition);
        }
        const u32 at = Translate(reference, block, extent_length);
        if (recorded >> ad::type_shift == ad::type_next) {
            if (!Follow(w, {extent_length, reference, at})) *damaged = true;
            return true;
        }
        // Extents allocated but not recorded are read like recorded ones.
        if (node->size == 0) {
            node->first_extent = {nullptr, at, sectors_for(extent_length)};
            node->size = extent_length;
        } else if (media_.AddExtent(node, at, extent_length) != err::success) {
            return false;
        }
    }
    return false;
}

bool UdfVolume::ReadEntry(UdfExpandWorkState* w, u8* entry, u32 entry_sector, bool* continuation,
                          bool* damaged) {
    Node* node = w->node;
    const bool extended = tag_identifier(entry) == tag_id::extended_file_entry;
    w->allocation_type = load_le16(entry + icb_tag::flags) & icb_tag::allocation_type_mask;
    const bool with_data = describe_entry(node, entry, extended);

    // The extended attribute area and the allocation descriptors follow the entry's fields;
    // their lengths are checked to stay inside the sector.
    const u32 h =
        extended ? extended_file_entry::extended_attributes : file_entry::extended_attributes;
    const u64 ea_length =
        load_le32(entry + (extended ? extended_file_entry::extended_attributes_length
                                    : file_entry::extended_attributes_length));
    const u64 ad_length = load_le32(entry + (extended ? extended_file_entry::allocation_length
                                                      : file_entry::allocation_length));
    if (ea_length < sector_size_ && h + ea_length <= sector_size_) {
        if (ea_length > 0 && node->create_time == 0) {
            u32 start = h;
            u32 length = u32(ea_length);
            if (length >= extended_attributes::min_with_header && tag_is_valid(entry + h) &&
                tag_identifier(entry + h) == tag_id::extended_attribute_header) {
                start += extended_attributes::header_size;
                length -= extended_attributes::header_size;
            }
            walk_extended_attributes(media_, entry, entry_sector, start, length, node);
        }
        if (with_data && ad_length > 0 && ad_length < sector_size_ &&
            h + ea_length + ad_length <= sector_size_ &&
            WalkAllocationDescriptors(w, entry, entry_sector, u32(h + ea_length), u32(ad_length),
                                      damaged))
            *continuation = true;
    }
    return QueueAttributes(w,
                           Address(entry + (extended ? extended_file_entry::extended_attribute_icb
                                                     : file_entry::extended_attribute_icb)),
                           *continuation);
}

bool UdfVolume::QueueAttributes(UdfExpandWorkState* w, const IcbAddress& attributes,
                                bool continuation) {
    if (w->node->create_time != 0 || attributes.length == 0) return false;
    if (!continuation) {
        w->sector = attributes.sector;
        w->extent_length = attributes.length;
        w->partition_reference = attributes.reference;
        w->extended_attributes = true;
        media_.QueueWork(w, u64(w->sector) * sector_size_);
        return true;
    }
    // The item goes on along the descriptors; a new one reads the attributes.
    auto* reader = new (std::nothrow)
        UdfExpandWorkState(w->node, attributes.length, attributes.sector, attributes.reference);
    if (reader != nullptr) {
        reader->extended_attributes = true;
        // Its read is work beyond the entry's, and costs budget.
        reader->started = true;
        media_.QueueWork(reader, u64(reader->sector) * sector_size_);
    }
    return false;
}

void UdfVolume::RunWork(ExpandWorkState* item, u8* buffer, u32 buffer_size) {
    // The item is this call's until it is queued again.
    unique_t<UdfExpandWorkState> owned(static_cast<UdfExpandWorkState*>(item));
    UdfExpandWorkState* w = owned.get();
    if (buffer_size < 2 * sector_size_) return;
    // Two halves: an entry found stays in one while the next sector is read into the other.
    u8* halves[2] = {buffer, buffer + sector_size_};
    u32 half = 0;
    u8* entry = nullptr;
    u32 entry_sector = 0;
    bool continuation = false;
    bool damaged = false;
    const u64 end = u64(w->sector) * sector_size_ + w->extent_length;
    for (u64 s = w->sector; s * sector_size_ < end; ++s) {
        if (!Charge(w)) {
            damaged = true;
            break;
        }
        u8* bytes = halves[half];
        if (ReadTagged(media_, s * sector_size_, bytes, sector_size_) != err::success) break;
        const u16 id = tag_identifier(bytes);
        if (!w->extended_attributes &&
            (id == tag_id::file_entry || id == tag_id::extended_file_entry ||
             id == tag_id::indirect_entry)) {
            // The last entry of the extent wins.
            entry = bytes;
            entry_sector = u32(s);
            half ^= 1;
            continue;
        }
        if (!w->extended_attributes && id == tag_id::allocation_extent) {
            const u32 length = load_le32(bytes + allocation_extent::descriptors_length);
            constexpr u32 room = sector_size - allocation_extent::descriptors;
            continuation =
                WalkAllocationDescriptors(w, bytes, u32(s), allocation_extent::descriptors,
                                          length < room ? length : room, &damaged);
        } else if (id == tag_id::extended_attribute_header) {
            walk_extended_attributes(media_, bytes, u32(s), extended_attributes::header_size,
                                     sector_size_ - extended_attributes::header_size, w->node);
        }
        break;
    }

    if (entry != nullptr && !damaged) {
        if (tag_identifier(entry) != tag_id::indirect_entry) {
            if (ReadEntry(w, entry, entry_sector, &continuation, &damaged)) {
                owned.release();  // queued again
                return;
            }
        } else {
            continuation = true;
            if (!Follow(w, Address(entry + indirect_entry::icb))) damaged = true;
        }
    }
    if (damaged)
        mark_damaged(w->node);
    else if (continuation)
        media_.QueueWork(owned.release(), u64(w->sector) * sector_size_);
}

}  // namespace IsoFs
