// Listing with NtQueryDirectoryFile into a 61440-byte buffer. The first query asks for
// FileIdExtdDirectoryInformation, which carries the reparse tag in a field of its own; a system
// that refuses that class is asked for FileIdFullDirectoryInformation, whose EaSize field holds
// the tag of a reparse point, from then on. Every record is checked against the bytes the
// query returned before it is read.
#include <windows.h>

#include <cstdlib>

#include "base/byte_order.h"
#include "base/dir_list_platform.h"
#include "base/win32/boundary.h"
#include "base/win32/ntdll_files.h"

namespace {

// Reads a directory in blocks and hands out one record of the block at a time. dir_listing_next
// calls query when the block is used up, picks the field offsets that match the current
// information class, checks the record and moves position to the one after it. Names are not
// copied: they point into the buffer and last only until the next call. An end or failure closes
// the handle and is stored in final_error, which every later call returns. describe_handle fills
// the same FileInfo for one open handle without a listing.
constexpr u32 listing_bytes = 61440;

u64 time_of(const LARGE_INTEGER& time) { return u64(time.QuadPart); }

// These statuses mean that the system or file system does not know the class, as opposed to a
// failure of the directory itself, so another class is worth a try.
bool class_refused(NTSTATUS status) {
    return status == nt_status::invalid_info_class || status == nt_status::not_implemented ||
           status == nt_status::invalid_parameter || status == nt_status::not_supported;
}

}  // namespace

// Owns the directory handle until finish or dir_listing_end closes it. The unread records lie from
// position up to end; both start at 0, so the first dir_listing_next call runs a query. The buffer
// is aligned to 8 because the records hold 64-bit fields.
struct dir_listing_t {
    kv_handle_t handle;
    ULONG info_class;
    err_t final_error;
    u32 position;
    u32 end;
    alignas(8) u8 buffer[listing_bytes];
};

namespace {

// Offsets of the fields both listing records share.
constexpr u32 next_offset = 0;
constexpr u32 creation_offset = 8;
constexpr u32 last_access_offset = 16;
constexpr u32 last_write_offset = 24;
constexpr u32 change_offset = 32;
constexpr u32 end_of_file_offset = 40;
constexpr u32 attributes_offset = 56;
constexpr u32 name_length_offset = 60;

// Proves at compile time that a record type keeps the common fields at the offsets above, so
// dir_listing_next can read them without knowing which class filled the buffer.
template <class Record>
constexpr bool shares_layout() {
    return offsetof(Record, NextEntryOffset) == next_offset &&
           offsetof(Record, CreationTime) == creation_offset &&
           offsetof(Record, LastAccessTime) == last_access_offset &&
           offsetof(Record, LastWriteTime) == last_write_offset &&
           offsetof(Record, ChangeTime) == change_offset &&
           offsetof(Record, EndOfFile) == end_of_file_offset &&
           offsetof(Record, FileAttributes) == attributes_offset &&
           offsetof(Record, FileNameLength) == name_length_offset;
}
static_assert(shares_layout<file_id_extd_dir_information_t>());
static_assert(shares_layout<FILE_ID_FULL_DIR_INFORMATION>());

// The two offsets that depend on the class: where the reparse tag is and where the name starts.
struct record_layout_t {
    u32 tag_offset;
    u32 name_offset;
};
constexpr record_layout_t extd_layout{offsetof(file_id_extd_dir_information_t, ReparsePointTag),
                                      offsetof(file_id_extd_dir_information_t, FileName)};
constexpr record_layout_t full_layout{offsetof(FILE_ID_FULL_DIR_INFORMATION, EaSize),
                                      offsetof(FILE_ID_FULL_DIR_INFORMATION, FileName)};

// Fills the buffer with the next block. The restart argument is FALSE, so each call continues
// where the last one stopped. No event is passed and the status block is read at once, so the
// handle must be open for synchronous I/O.
err_t query(dir_listing_t* listing) {
    IO_STATUS_BLOCK io{};
    NTSTATUS status = NtQueryDirectoryFile(
        native(listing->handle), nullptr, nullptr, nullptr, &io, listing->buffer, listing_bytes,
        FILE_INFORMATION_CLASS(listing->info_class), FALSE, nullptr, FALSE);
    // The class is changed in the listing itself, so later queries skip the refused one and
    // dir_listing_next switches to the matching layout. The fallback class is not replaced again
    // if it is refused too.
    if (class_refused(status) && listing->info_class == nt_class::file_id_extd_directory) {
        listing->info_class = nt_class::file_id_full_directory;
        status = NtQueryDirectoryFile(
            native(listing->handle), nullptr, nullptr, nullptr, &io, listing->buffer, listing_bytes,
            FILE_INFORMATION_CLASS(listing->info_class), FALSE, nullptr, FALSE);
    }
    if (status < 0) return nt_status::error_from_status(status);
    listing->position = 0;
    // The limit keeps end within the buffer and lets the pointer-sized count fit in 32 bits.
    listing->end = io.Information < listing_bytes ? u32(io.Information) : listing_bytes;
    // A query that succeeds with no bytes counts as the end; otherwise an empty block would be
    // parsed as a record.
    return listing->end > 0 ? err::success : err::no_more_entries;
}

void finish(dir_listing_t* listing, err_t error) {
    handle_close(listing->handle);
    // Makes the handle_close in dir_listing_end do nothing, so the handle is not closed twice.
    listing->handle = handle_invalid;
    listing->final_error = error;
}

}  // namespace

err_t dir_listing_start(kv_handle_t directory, dir_listing_t** listing) {
    *listing = static_cast<dir_listing_t*>(std::malloc(sizeof(dir_listing_t)));
    if (*listing == nullptr) {
        // The handle is taken over even on failure, so the caller must not close it.
        handle_close(directory);
        return err::out_of_memory;
    }
    **listing = {directory, nt_class::file_id_extd_directory, err::success, 0, 0, {}};
    return err::success;
}

err_t dir_listing_next(dir_listing_t* listing, const char16_t** name, u32* units, FileInfo* info) {
    if (listing->final_error != err::success) return listing->final_error;
    if (listing->position >= listing->end) {
        const err_t error = query(listing);
        if (error != err::success) {
            finish(listing, error);
            return error;
        }
    }
    const record_layout_t& layout =
        listing->info_class == nt_class::file_id_extd_directory ? extd_layout : full_layout;
    const u8* record = listing->buffer + listing->position;
    const u32 left = listing->end - listing->position;
    const u32 name_bytes = left >= layout.name_offset ? load_le32(record + name_length_offset) : 0;
    if (left < layout.name_offset || name_bytes > left - layout.name_offset ||
        name_bytes % 2 != 0) {
        finish(listing, err::bad_format);
        return err::bad_format;
    }
    const u32 next = load_le32(record + next_offset);
    listing->position = next == 0 || next > left ? listing->end : listing->position + next;

    describe(info, load_le32(record + attributes_offset), load_le32(record + layout.tag_offset),
             load_le64(record + end_of_file_offset), load_le64(record + creation_offset),
             load_le64(record + last_access_offset), load_le64(record + last_write_offset),
             load_le64(record + change_offset));
    *name = reinterpret_cast<const char16_t*>(record + layout.name_offset);
    *units = name_bytes / 2;
    return err::success;
}

void dir_listing_end(dir_listing_t* listing) {
    if (listing == nullptr) return;
    handle_close(listing->handle);
    std::free(listing);
}

err_t describe_handle(kv_handle_t handle, FileInfo* info) {
    *info = {};
    // The name that ends the record may not fit; the fixed part before it still arrives.
    alignas(8) u8 record[sizeof(FILE_ALL_INFORMATION) + 512];
    err_t error = file_query_info(handle, nt_class::file_all, record, sizeof record);
    // more_data means only that the name was cut short, and the name is not used here.
    if (error != err::success && error != err::more_data) return error;
    const auto* all = reinterpret_cast<const FILE_ALL_INFORMATION*>(record);
    const FILE_BASIC_INFORMATION& basic = all->BasicInformation;
    // The tag needs a second query, made only for reparse points. If that fails the tag stays 0
    // and the call still succeeds.
    u32 tag = 0;
    if (basic.FileAttributes & file_attribute::reparse_point) {
        file_attribute_tag_info_t tag_info{};
        if (file_query_info(handle, file_info_class::attribute_tag, &tag_info, sizeof tag_info) ==
            err::success)
            tag = tag_info.reparse_tag;
    }
    describe(info, basic.FileAttributes, tag, time_of(all->StandardInformation.EndOfFile),
             time_of(basic.CreationTime), time_of(basic.LastAccessTime),
             time_of(basic.LastWriteTime), time_of(basic.ChangeTime));
    return err::success;
}
