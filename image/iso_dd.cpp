// Raw disc images (`IsoDd`).
//
// On disk: 2048-byte sectors, the first sixteen a system area of any content; sector 16 starts
// the volume descriptors: "\1CD001\1" for ISO 9660, "\0BEA01\1" opening UDF's extended area,
// "\0NSR02\1" and "\0NSR03\1" for UDF revisions 2 and 3.
//
// Reading: the image is the file, so a read is a seek and a read; there is nothing to check. The
// probe keeps no handle: the reader opens its file by path on its first read (denying other
// writers) and keeps it until close_files.
#include "image/iso_dd.h"

#include <cstring>
#include <new>

#include "base/disc_sector.h"
#include "base/handle_owner.h"
#include "base/owner.h"
#include "image/image_file.h"

namespace {

constexpr u32 descriptor_at = 16 * disc_sector_size;
constexpr u32 identifier_size = 7;

constexpr u8 descriptor_identifiers[][identifier_size] = {
    {1, 'C', 'D', '0', '0', '1', 1},  // ISO 9660 primary volume descriptor
    {0, 'B', 'E', 'A', '0', '1', 1},  // UDF beginning of extended area
    {0, 'N', 'S', 'R', '0', '2', 1},  // UDF descriptor, revision 2
    {0, 'N', 'S', 'R', '0', '3', 1},  // UDF descriptor, revision 3
};

bool known_descriptor(const u8* bytes) {
    for (const u8* identifier : descriptor_identifiers)
        if (std::memcmp(bytes, identifier, identifier_size) == 0) return true;
    return false;
}

class IsoDd final : public IsoReader {
public:
    err_t probe(const char16_t* path, kv_handle_t file, const u8* header, u32 header_length) {
        if (err_t e = image_full_path(path, path_.out())) return e;
        if (err_t e = image_file_size(file, &size_)) return e;
        if (header_length < descriptor_at + identifier_size) return err::end_of_data;
        return known_descriptor(header + descriptor_at) ? err::success : err::bad_format;
    }

    void destroy() override { delete this; }
    err_t open(IsoPasswordIterator*) override { return err::success; }
    u32 sector_size() override { return disc_sector_size; }
    u64 size() override { return size_; }
    u32 disc_session_count() override { return 0; }
    u64 disc_session_start(u32) override { return 0; }

    err_t read(u64 offset, void* destination, u32 length) override {
        if (!handle_valid(file_.get())) {
            const u32 flags = open_flag::read | open_flag::deny_write;
            if (err_t e = file_open(file_.out(), path_.get(), flags)) return e;
        }
        if (destination == nullptr) return file_seek(file_.get(), offset);
        return image_file_read_at(file_.get(), offset, destination, length);
    }

    void close_files() override { file_.reset(); }

private:
    heap_t<char16_t> path_;
    handle_owner_t file_;
    u64 size_ = 0;
};

}  // namespace

err_t iso_dd_probe(IsoReader** out, const char16_t* path, kv_handle_t file, const u8* header,
                   u32 header_length) {
    *out = nullptr;
    destroyed_t<IsoDd> reader(new (std::nothrow) IsoDd);
    if (reader == nullptr) return err::out_of_memory;
    if (err_t e = reader->probe(path, file, header, header_length)) return e;
    *out = reader.release();
    return err::success;
}
