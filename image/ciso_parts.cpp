// Part discovery of the compact image container reader.
//
// On disk: every part file starts its data with a part record carrying the container's media
// and set identifiers, its part index and the stream offset of its first data byte. The probed
// file may be a plain part file, or an executable or cabinet host whose region holds one part
// (and, behind an executable's certificate table, possibly a second). Other parts lie beside it,
// named like the probed file plus "." and any suffix. The last part holds the media record at
// the end of its data.
//
// Strategy: each candidate (a file region) is registered into a table indexed by part index,
// skipped without error when it does not belong: wrong identifiers, a slot already filled, or an
// index beyond the last part once the media record is known. The media record is looked for in
// the candidate with the highest index so far. When the probed file does not complete the
// container, the folder is listed for siblings. Finally the parts' stream offsets must continue
// each other without gaps (a missing part takes the place where its data would start) and the
// extension records behind the media record must be well formed.
//
// A probed host whose region ends before its file does (an executable signed after the
// container was appended) must hold the media record, and with it the index tables, in that
// region: the signature covers them. Parts elsewhere (in the second region behind the
// certificate table, or in sibling files, hosts or plain) are covered only by the block hashes
// of that index, so they are accepted only with SHA-256. Foreign and stale siblings are kept out
// by the identifiers, cut ones by the stream continuity or their size.
#include <new>

#include "base/dir_list.h"
#include "base/format.h"
#include "base/str.h"
#include "image/ciso_reader_internal.h"
#include "image/ciso_records.h"
#include "image/image_file.h"

namespace {

constexpr u32 max_part_table_bytes = 0xFFFFFFFFu;
constexpr u32 probed_part_behind_host = 0;  // the part a host's second region may hold

bool sha256_hashed(const u8* media_record) {
    return media_record[CisoMediaRecord::hash_kind_at] == ciso_hash_sha256;
}

}  // namespace

err_t CisoReader::discover_parts() {
    kv_handle_t file = handle_invalid;
    CisoHostRegion host{};
    std::optional<u32> accepted;
    err_t e;
    const err_t opened = file_open(&file, path_.get(), open_flag::read);
    // Without memory for its name the file is not missing.
    if (opened == err::out_of_memory) return opened;
    if (opened != err::success) {
        e = register_part(path_.get(), &file, 0, 0, {}, &accepted);
    } else {
        ImageFileSource source(file);
        if (ciso_locate_host(source, &host) != err::success)
            e = register_part(path_.get(), &file, 0, 0, {}, &accepted);
        else
            e = register_in_probed_host(&file, host);
    }
    handle_close(file);
    if (e != err::success) return e;
    if (parts_missing()) {
        if (err_t s = search_siblings()) return s;
    }
    if (!media_found_) return err::end_of_data;
    if (err_t c = check_continuity()) return c;
    return walk_extensions();
}

// A host that ends its region before the end of its file (an executable in front of its
// signature, a cabinet) must hold the media record in that region. Parts outside the region, such
// as one behind the signature or the siblings, are not covered by the signature: only SHA-256
// hashes, indexed from the media record inside it, vouch for them.
err_t CisoReader::register_in_probed_host(kv_handle_t* file, const CisoHostRegion& host) {
    std::optional<u32> accepted;
    if (err_t e = register_part(path_.get(), file, host.start, host.end, {}, &accepted)) return e;
    if (host.end == 0) return err::success;
    if (!media_found_) return err::bad_format;
    if (missing_count_ == 0) return err::success;
    if (!sha256_hashed(media_record_)) return err::bad_format;
    if (host.second_start == 0 || host.second_start == host.start) return err::success;
    kv_handle_t second = handle_invalid;
    const err_t e = register_part(path_.get(), &second, host.second_start, 0,
                                  probed_part_behind_host, &accepted);
    handle_close(second);
    return e;
}

// A candidate whose handle is handle_invalid is opened here, denying other writers; *file then
// holds that handle. An accepted candidate's handle moves into its slot; the caller closes
// whatever *file still holds. Only an allocation failure is an error.
err_t CisoReader::register_part(const char16_t* path, kv_handle_t* file, u64 region_start,
                                u64 region_end, std::optional<u32> expected,
                                std::optional<u32>* accepted) {
    accepted->reset();
    if (!handle_valid(*file) &&
        file_open(file, path, open_flag::read | open_flag::deny_write) != err::success)
        return err::success;
    ImageFileSource source(*file);
    CisoPartRecord record;
    CisoPartExtent extent;
    if (ciso_read_part(source, region_start, region_end, &record, &extent) != err::success ||
        !(record.media_id == media_id_) || !(record.set_id == set_id_))
        return err::success;
    const u32 index = record.part_index;
    if (expected) {
        if (index != *expected) return err::success;
    } else if ((index < part_count_ && parts_[index].path != nullptr) ||
               (media_found_ && index >= part_count_)) {
        return err::success;
    }
    if (index >= part_count_) {
        if (err_t e = grow_parts(index)) return e;
    }
    CisoPartSlot& slot = parts_[index];
    u64 data_end = extent.data_end;
    if (!media_found_ && index + 1 == part_count_) {
        u64 media_end;
        if (ciso_find_media_record(source, extent.data_start, extent.data_end, media_id_,
                                   media_record_, &media_end)) {
            media_found_ = true;
            media_part_ = index;
            media_region_end_ = extent.data_end;
            media_end_ = media_end;
            data_end = media_end - CisoMediaRecord::size;
        }
    }
    if (slot.path == nullptr) {
        slot.path = str::heap_dup(path);
        if (slot.path == nullptr) return err::out_of_memory;
        --missing_count_;
    }
    handle_close(slot.file);
    slot.file = *file;
    *file = handle_invalid;
    slot.data_start = extent.data_start;
    slot.data_end = data_end;
    slot.stream_offset = record.stream_offset;
    *accepted = index;
    return err::success;
}

// Slots up to `index`; the new ones are missing until a part fills them.
err_t CisoReader::grow_parts(u32 index) {
    const u64 count = u64(index) + 1;
    if (count * sizeof(CisoPartSlot) > max_part_table_bytes) return err::out_of_memory;
    auto* grown = new (std::nothrow) CisoPartSlot[count];
    if (grown == nullptr) return err::out_of_memory;
    for (u64 i = 0; i < count; ++i)
        grown[i] = i < part_count_ ? parts_[i] : CisoPartSlot{nullptr, handle_invalid, 0, 0, 0};
    missing_count_ += u32(count - part_count_);
    parts_.reset(grown);
    part_count_ = u32(count);
    return err::success;
}

// Lists the probed file's folder for entries named like it plus "." and any suffix, while parts
// are missing. A folder that cannot be listed just ends the search.
err_t CisoReader::search_siblings() {
    kv_mp_c pool;
    const char16_t* pattern = format_alloc(pool, u"%s.*", path_.get());
    const char16_t* separator =
        pattern != nullptr ? str::find_last_unit(pattern, all_units, u'\\') : nullptr;
    if (separator == nullptr) return err::success;
    const char16_t* folder = str::dup(pool, pattern, u32(separator - pattern + 1));
    const char16_t* name = separator + 1;
    dir_enum_t* listing = nullptr;
    if (folder == nullptr || dir_open(&listing, folder, 0) != err::success) return err::success;
    err_t e = err::success;
    while (e == err::success && parts_missing()) {
        const char16_t* entry;
        u32 name_start;
        const FileInfo* info;
        if (dir_next(listing, &entry, &name_start, &info) != err::success) break;
        if (!info->directory && str::glob_match(name, all_units, entry + name_start, all_units))
            e = register_sibling(entry);
    }
    dir_close(listing);
    return e;
}

// A sibling in a host offers its region, and its second region for the same part index; any
// other sibling is a plain part file. That holds beside a signed program too, whose blocks lie
// in plain siblings: the probed region's SHA-256 index vouches for them.
err_t CisoReader::register_sibling(const char16_t* path) {
    kv_handle_t file = handle_invalid;
    if (file_open(&file, path, open_flag::read) != err::success) return err::success;
    ImageFileSource source(file);
    CisoHostRegion host;
    std::optional<u32> accepted;
    err_t e = err::success;
    if (ciso_locate_host(source, &host) == err::success) {
        e = register_part(path, &file, host.start, host.end, {}, &accepted);
        if (e == err::success && accepted && host.second_start > host.start) {
            kv_handle_t second = handle_invalid;
            e = register_part(path, &second, host.second_start, 0, *accepted, &accepted);
            handle_close(second);
        }
    } else {
        e = register_part(path, &file, 0, 0, {}, &accepted);
    }
    handle_close(file);
    return e;
}

err_t CisoReader::check_continuity() {
    CisoStreamWalk walk;
    for (u32 i = 0; i < part_count_; ++i) {
        CisoPartSlot& slot = parts_[i];
        if (slot.path == nullptr) {
            slot.stream_offset = walk.missing();
        } else if (walk.present(slot.stream_offset, {slot.data_start, slot.data_end}) !=
                   err::success) {
            return err::bad_format;
        }
    }
    stream_length_ = walk.length();
    return err::success;
}

err_t CisoReader::walk_extensions() {
    kv_handle_t file;
    if (err_t e = part_file(parts_[media_part_], &file)) return e;
    ImageFileSource source(file);
    return ciso_walk_extensions(source, media_end_, media_region_end_, &extension_count_);
}

// The slot's handle, reopened by path (denying other writers) after close_files.
err_t CisoReader::part_file(CisoPartSlot& slot, kv_handle_t* file) {
    if (!handle_valid(slot.file)) {
        if (err_t e = file_open(&slot.file, slot.path, open_flag::read | open_flag::deny_write))
            return e;
    }
    *file = slot.file;
    return err::success;
}

CisoPartFound CisoReader::part_found(u32 index) const {
    const CisoPartSlot& slot = parts_[index];
    if (slot.path != nullptr)
        return {slot.path, slot.stream_offset,
                slot.stream_offset + (slot.data_end - slot.data_start)};
    // The part that holds the media record is found, so a later part always is.
    u64 end = stream_length_;
    for (u32 i = index + 1; i < part_count_; ++i) {
        if (parts_[i].path != nullptr) {
            end = parts_[i].stream_offset;
            break;
        }
    }
    return {nullptr, slot.stream_offset, end};
}

// Each run of missing parts is one stretch of the stream; blocks of size 0 read nothing.
CisoUnreadable CisoReader::unreadable() const {
    CisoUnreadable found{0, 0};
    for (u32 i = 0; i < part_count_; ++i) {
        if (parts_[i].path != nullptr || (i > 0 && parts_[i - 1].path == nullptr)) continue;
        const CisoPartFound gap = part_found(i);
        for (u64 block = first_block_ending_after(gap.stream_start); block < geometry_.block_count;
             ++block) {
            const CisoStoredRange range = stored_range(block);
            if (range.start >= gap.stream_end) break;
            if (range.start == range.end || range.end <= gap.stream_start) continue;
            if (found.block_count++ == 0) found.first_part = i;
        }
    }
    return found;
}
