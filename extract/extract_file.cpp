#include "extract/extract_file.h"

#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/file_ops.h"
#include "base/file_transfer.h"
#include "base/owner.h"
#include "base/path.h"
#include "base/str.h"

namespace Extract {

namespace {

// Write data and attributes, create or truncate; shared for reading and deleting only. New
// files get the archive attribute; a hidden or system file is replaced through a second try.
constexpr u32 create_flags =
    open_flag::write | open_flag::write_attributes | open_flag::create | open_flag::truncate;

u32 part_count(const Context& context, const File& file) { return u32(file.part - context.parts); }

// Copies the data in transfers of transfer_size bytes; the file always reaches its listed size.
// A short read is padded with zeros. A short write is a full disk: the system may report it
// as a success for the bytes it took.
err_t copy_data(Context& context, const File& file, kv_handle_t handle, u8* buffer) {
    const u64 size = file.attribs.size;
    for (u64 offset = 0; offset < size; offset += transfer_size) {
        const u32 length = size - offset < transfer_size ? u32(size - offset) : transfer_size;
        u32 done = 0;
        err_t error = context.media->Read(file.handle, offset, buffer, length, &done);
        if (error != err::success) return error;
        if (done < length) std::memset(buffer + done, 0, length - done);
        u32 written = 0;
        error = file_write(handle, buffer, length, &written);
        if (error != err::success) return error;
        if (written < length) return err::disk_full;
    }
    return err::success;
}

// The times the media knows; the attribute flags are not applied.
void set_times(kv_handle_t handle, const SeFileAttribs& attribs) {
    if (attribs.create_time != 0) set_create_time(handle, attribs.create_time);
    if (attribs.write_time != 0) set_write_time(handle, attribs.write_time);
}

// Names that differ only in case meet on a file system that ignores case: the file written for
// the earlier name may still be open in the closer's queue. Its pending closes are finished here
// and the open is retried for a bounded time.
constexpr u32 busy_retries = 100;
constexpr i32 busy_retry_ms = 10;

err_t open_target(Context& context, const char16_t* path, kv_handle_t* handle) {
    err_t error = file_open(handle, path, create_flags);
    if (error == err::sharing_violation) context.closer.FinishQueued();
    for (u32 i = 0; error == err::sharing_violation && i < busy_retries; ++i) {
        sleep_ms(busy_retry_ms);
        error = file_open(handle, path, create_flags);
    }
    return error;
}

err_t write_entry(Context& context, const char16_t* path, const File& file, u8* buffer) {
    kv_handle_t handle = handle_invalid;
    err_t error = open_target(context, path, &handle);
    if (error == err::success) error = copy_data(context, file, handle, buffer);
    if (error == err::success) set_times(handle, file.attribs);
    // Also a failed open is handed over: the closer then reads back whatever the path holds.
    const err_t queued = context.closer.Enqueue(path, handle);
    return error != err::success ? error : queued;
}

// Takes the directory's next entry into child's slot; 18 when there is none.
err_t list_next(Context& context, const File& dir, File& child) {
    const err_t error = context.media->List(dir.handle, dir.list_id, &child);
    if (error != err::success) return error;
    if (child.part->wide_name == nullptr)
        return child.pool.failures > 0 ? err::out_of_memory : err::no_more_entries;
    return err::success;
}

// Lists the directory's next entry and extracts it; 18 when there is none.
err_t extract_next_entry(Context& context, const char16_t* path, File& dir) {
    File child(dir.part);
    err_t error = list_next(context, dir, child);
    if (error != err::success) return error;
    const SePathPart& slot = *child.part;
    // A name of the image never leads out of the target directory.
    if (!is_plain_entry_name(slot.wide_name, slot.wide_length)) return err::bad_format;
    const char16_t* target = path_join(child.pool, path, slot.wide_name);
    if (target == nullptr) return err::out_of_memory;
    ++child.part;

    error = OpenEntry(context, child);
    if (error != err::success) return error;
    switch (child.attribs.type) {
        case se_type::file:
            return ExtractFile(context, target, child);
        case se_type::directory:
            return ExtractDirectory(context, target, child);
        default:
            context.media->Close(child.handle, se_all_sequences);
            return err::success;
    }
}

// A directory at the depth bound must be empty: an entry the bound would leave out fails the
// extraction (206) rather than go missing without a word.
err_t check_beyond_bound(Context& context, const File& dir) {
    File child(dir.part);
    const err_t error = list_next(context, dir, child);
    if (error == err::no_more_entries) return err::success;
    return error == err::success ? err::filename_too_long : error;
}

}  // namespace

File::File(SePathPart* slot) : part(slot) { *slot = {}; }

bool File::Add(const SeFileAttribs* entry, const char* name, bool* more) {
    if (more != nullptr) *more = false;
    if (part->wide_name != nullptr) return false;
    char16_t* wide = str::convert_dup(pool, name);
    char* utf8 = str::dup(pool, name);
    if (wide == nullptr || utf8 == nullptr) return false;
    *part = {wide, str::len(wide), utf8, str::len(utf8)};
    attribs = *entry;
    return true;
}

err_t OpenEntry(Context& context, File& file) {
    SeOpenInfo info{};
    const err_t error = context.media->Open(context.parts, part_count(context, file),
                                            ++context.counter, &info, nullptr);
    if (error != err::success) return error;
    // The first opener's handle, should the node be open already.
    file.handle = info.handle;
    file.attribs = info.attribs;
    return err::success;
}

err_t ExtractDirectory(Context& context, const char16_t* path, File& dir) {
    err_t result = context.planning ? err::success : create_directory_tree(path);
    if (result == err::no_more_entries) result = err::success;
    if (result == err::success) {
        dir.list_id = ++context.counter;
        // The slot for the names of the entries' own entries must lie inside the stack.
        if (dir.part + 1 < context.parts + path_slots) {
            err_t error = err::success;
            while (error == err::success) error = extract_next_entry(context, path, dir);
            result = error == err::no_more_entries ? err::success : error;
        } else {
            result = check_beyond_bound(context, dir);
        }
    }
    context.media->Close(dir.handle, se_all_sequences);
    return result;
}

err_t ExtractFile(Context& context, const char16_t* path, File& file) {
    if (context.planning) {
        const err_t error = context.media->PlanRead(file.handle);
        context.media->Close(file.handle, se_all_sequences);
        return error;
    }
    const heap_t<u8> buffer(static_cast<u8*>(std::malloc(transfer_size)));
    const err_t error =
        buffer != nullptr ? write_entry(context, path, file, buffer.get()) : err::out_of_memory;
    context.media->Close(file.handle, se_all_sequences);
    return error;
}

}  // namespace Extract
