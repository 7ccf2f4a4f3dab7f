// UDF directories, read on first use.
//
// On disk: a directory's data is a run of file identifier descriptors, each 38 bytes and then
// its implementation use, its identifier (compressed Unicode) and padding to a multiple of 4
// bytes, counted from the start of the data. A descriptor may cross a sector boundary. Each
// gives the characteristics (directory, parent, hidden, deleted) and the ICB of the entry the
// name stands for.
//
// Strategy: one pass over the directory's data through a node stream; every named descriptor
// but the parent's becomes a child at once, and its file entry is read by queued work that runs
// before the directory is used. The end of the data, or a descriptor of another kind, ends the
// directory; a descriptor whose tag is not valid is malformed (11).
#include <cstdlib>

#include "base/owner.h"
#include "isofs/node_stream.h"
#include "isofs/udf_layout.h"
#include "isofs/udf_names.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

using namespace udf;

namespace {

constexpr u32 max_identifier = 255;
constexpr u32 wide_units = 500;
constexpr u32 name_bytes = 1000;
constexpr u32 identifier_bytes = 500;

}  // namespace

// One block per directory read: the stream's sector and the name conversions.
struct UdfVolume::Scratch {
    u8 sector[sector_size];
    char16_t wide[wide_units];
    char name[name_bytes];
    u8 identifier[identifier_bytes];
};

err_t UdfVolume::ReadDirectory(Node* node, bool* ran_work) {
    static_assert(sizeof(Scratch) == sector_size + 2500 && identifier_bytes > max_identifier &&
                  wide_units > max_identifier);
    *ran_work = true;
    const heap_t<Scratch> scratch(static_cast<Scratch*>(std::malloc(sizeof(Scratch))));
    if (scratch == nullptr) return err::out_of_memory;
    const err_t error = ReadEntries(node, *scratch);
    // The end of the directory data ends the directory.
    return error == err::end_of_data ? err::success : error;
}

err_t UdfVolume::ReadEntries(Node* directory, Scratch& scratch) {
    using namespace file_identifier;
    NodeStream stream(media_);
    stream.Start(directory, scratch.sector);
    for (;;) {
        u8 fid[fixed_size];
        u64 position = 0;
        err_t error = stream.Read(fid, fixed_size, &position);
        if (error != err::success) return error;
        if (!tag_is_valid(fid)) return err::bad_format;
        if (tag_identifier(fid) != tag_id::file_identifier) return err::success;
        const u32 length = fid[identifier_length];
        error = stream.Read(nullptr, load_le16(fid + implementation_use_length), nullptr);
        if (error == err::success) error = stream.Read(scratch.identifier, length, nullptr);
        if (error == err::success) error = stream.Align(alignment);
        if (error != err::success) return error;

        const u8 flags = fid[file_identifier::characteristics];
        if (length == 0 || (flags & parent) != 0) continue;
        const u32 n = file_identifier_to_utf8(scratch.identifier, length, scratch.wide,
                                              scratch.name, name_bytes);
        if (n == 0) continue;
        // Hidden and deleted entries are listed like the others.
        const u8 type =
            (flags & file_identifier::directory) != 0 ? node_type::directory : node_type::file;
        Node* child = nullptr;
        error = media_.AddChild(directory, this, scratch.name, n, n, position + 1, type, &child);
        if (error != err::success) return error;
        QueueEntry(child, Address(fid + icb));
    }
}

}  // namespace IsoFs
