// The media object: opening, the SeVolume operations and the media's destruction.
#include "isofs/media.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/str.h"
#include "image/media_verify.h"
#include "isofs/password_iterator.h"
#include "isofs/se_list_result.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

namespace {

// A listing in progress: the next child of a directory to offer.
struct ListCursor {
    rblink_t link;
    Node* directory;
    Node* next;  // null at the end
    u64 list_id;
};

constexpr char media_directory_name[] = ".$media";
constexpr char image_name[] = "image.iso";
constexpr u64 media_directory_id = 1;
constexpr u64 image_id = 2;
constexpr u32 max_sector_count = 0xFFFFFFFFu;

// Handles and list ids order as 64-bit values whose high word is signed and low word unsigned.
int compare_ids(u64 a, u64 b) {
    const i32 high_a = i32(u32(a >> 32));
    const i32 high_b = i32(u32(b >> 32));
    if (high_a != high_b) return high_a < high_b ? -1 : 1;
    const u32 low_a = u32(a);
    const u32 low_b = u32(b);
    return low_a < low_b ? -1 : low_a > low_b ? 1 : 0;
}

Node* open_node(rblink_t* link) { return reinterpret_cast<Node*>(link); }
Node* sibling_node(rblink_t* link) {
    return reinterpret_cast<Node*>(reinterpret_cast<u8*>(link) - offsetof(Node, sibling_link));
}
static_assert(offsetof(Node, open_link) == 0);

int compare_handle(const void* key, const rblink_t* link) {
    return compare_ids(*static_cast<const u64*>(key), reinterpret_cast<const Node*>(link)->handle);
}

struct CursorKey {
    u64 handle;
    u64 list_id;  // 0 matches every listing of the handle
};

int compare_cursor(const void* key, const rblink_t* link) {
    const auto* k = static_cast<const CursorKey*>(key);
    const auto* cursor = reinterpret_cast<const ListCursor*>(link);
    const int by_handle = compare_ids(k->handle, cursor->directory->handle);
    if (by_handle != 0 || k->list_id == 0) return by_handle;
    return compare_ids(k->list_id, cursor->list_id);
}

ListCursor* find_cursor(rblink_t* cursors, u64 handle, u64 list_id) {
    const CursorKey key{handle, list_id};
    return reinterpret_cast<ListCursor*>(rb_find(cursors, compare_cursor, &key));
}

Node* first_child(const Node* directory) {
    rblink_t* link = rb_first(directory->children);
    return link == nullptr ? nullptr : sibling_node(link);
}

Node* next_sibling(const Node* directory, Node* child) {
    rblink_t* link = rb_next(directory->children, &child->sibling_link);
    return link == nullptr ? nullptr : sibling_node(link);
}

// What Open and Reopen report; the other bytes stay as the caller set them.
void describe(const Node* node, SeOpenInfo* info) {
    info->handle = node->handle;
    info->open_sequence = node->open_sequence;
    info->attribs.type = node->type;
    info->attribs.attribute_flags = node->attribute_flags;
    info->attribs.file_id = node->id;
    info->attribs.size = node->size;
    info->attribs.create_time = node->create_time;
    info->attribs.write_time = node->write_time;
}

}  // namespace

Media::Media(IsoReader* reader) : reader_(reader) {}

Media::~Media() {
    reader_->destroy();
    while (cursors_ != nullptr) {
        rblink_t* link = cursors_;
        rb_remove(&cursors_, link);
        delete reinterpret_cast<ListCursor*>(link);
    }
    while (work_queue_ != nullptr) {
        rblink_t* link = work_queue_;
        rb_remove(&work_queue_, link);
        delete static_cast<ExpandWorkState*>(link);
    }
    if (media_directory_ != nullptr)
        for (Node* child = first_child(media_directory_); child != nullptr;
             child = next_sibling(media_directory_, child))
            if (child->volume_root != 0) child->volume->Delete();
}

err_t Media::Mount(uintptr_t input, uintptr_t output) {
    PasswordIterator passwords(input, output);
    const err_t opened = reader_->open(&passwords);
    passwords.Clear();
    if (opened != err::success) return opened;

    const u64 sectors = reader_->size() / sector_size;
    sector_count_ = sectors >= max_sector_count ? max_sector_count : u32(sectors);
    media_size_ = u64(sector_count_) * sector_size;

    constexpr u32 media_name_length = sizeof(media_directory_name) - 1;
    media_directory_ = static_cast<Node*>(arena_.Alloc(node_bytes(media_name_length)));
    if (media_directory_ == nullptr) return err::out_of_memory;
    std::memcpy(media_directory_->name, media_directory_name, media_name_length + 1);
    media_directory_->id = media_directory_id;
    media_directory_->type = node_type::directory;
    // Never read from the image.
    media_directory_->status = node_status::read;

    Node* image = nullptr;
    constexpr u32 image_name_length = sizeof(image_name) - 1;
    const err_t added = AddChild(media_directory_, nullptr, image_name, image_name_length,
                                 image_name_length, image_id, node_type::file, &image);
    if (added != err::success) return added;
    image->first_extent = {nullptr, 0, sector_count_};
    image->size = media_size_;

    auto* buffer = static_cast<u8*>(std::malloc(sector_size));
    if (buffer == nullptr) return err::out_of_memory;
    bool udf_present = false;
    read_fault_ = err::success;
    const err_t scanned = ScanVolumes(buffer, &udf_present);
    err_t mounted = err::success;
    if (scanned == err::success && udf_present) {
        mounted = MountUdf(*this, buffer);
        RunQueuedWork();
    }
    std::free(buffer);
    // Errors are ignored once a volume became the root; an image without any recognised volume
    // opens, without a root, unless the reader failed to deliver part of its descriptors (a
    // damaged block): that image is not one without volumes. A volume left out for want of
    // memory may have been the last one, the root: the media then does not open on an earlier
    // volume's tree.
    if (scanned == err::out_of_memory || mounted == err::out_of_memory) return err::out_of_memory;
    if (root_ != nullptr) return err::success;
    if (scanned != err::success) return scanned;
    return mounted != err::success ? mounted : read_fault_;
}

err_t OpenMediaOnReader(IsoReader* reader, uintptr_t input, uintptr_t output, Media** media) {
    *media = nullptr;
    auto* created = new (std::nothrow) Media(reader);
    if (created == nullptr) {
        reader->destroy();
        return err::out_of_memory;
    }
    const err_t error = created->Mount(input, output);
    if (error != err::success) {
        created->Release();
        return error;
    }
    *media = created;
    return err::success;
}

void Media::Release() {
    u32 left;
    {
        kvsync_lock_guard_t held(&lock_);
        left = --references_;
    }
    if (left == 0) delete this;
}

// Every byte range of the image is fetched through the reader's checked read, not delivered.
err_t Media::Verify(SeVerifyProgress* progress) {
    return media_verify(*reader_, sector_count_, sector_size, progress);
}

void Media::Free(void* block) { std::free(block); }

err_t Media::ReadImage(u64 position, void* destination, u32 length) {
    if (position > media_size_ || length > media_size_ - position) return err::bad_format;
    const err_t error = reader_->read(position, destination, length);
    if (error != err::success && read_fault_ == err::success) read_fault_ = error;
    return error;
}

Node* Media::VolumeRoot(u32 index) const {
    if (media_directory_ == nullptr) return nullptr;
    for (Node* child = first_child(media_directory_); child != nullptr;
         child = next_sibling(media_directory_, child))
        if (child->volume_root != 0 && index-- == 0) return child;
    return nullptr;
}

err_t Media::DescribeVolume(u32 index, SeVolumeFacts* facts) {
    *facts = {};
    const Node* root = VolumeRoot(index);
    if (root == nullptr) return err::no_more_entries;
    facts->directory = root->name;
    facts->kind = root->volume->Kind();
    return root->volume->Info(&facts->create_time, &facts->label);
}

Node* Media::NodeByHandle(u64 handle) {
    rblink_t* link = rb_find(open_nodes_, compare_handle, &handle);
    return link == nullptr ? nullptr : open_node(link);
}

Node* Media::NodeOrRoot(u64 handle) { return handle == 0 ? root_ : NodeByHandle(handle); }

err_t Media::Open(const SePathPart* parts, u32 count, u64 handle, SeOpenInfo* info,
                  char16_t** name) {
    if (name != nullptr) *name = nullptr;
    Node* node = root_;
    u32 i = 0;
    if (count > 0 && str::compare_ascii_ci(parts[0].utf8_name, parts[0].utf8_length,
                                           media_directory_name, all_units) == 0) {
        node = media_directory_;
        i = 1;
    }
    // Without a root there is nothing to walk from: the root itself is missing.
    if (node == nullptr) return count <= 1 ? err::file_not_found : err::path_not_found;
    for (; i < count; ++i) {
        if (node->type != node_type::directory) break;
        ExpandNode(node);
        Node* child = FindChild(node, parts[i].utf8_name, parts[i].utf8_length);
        if (child == nullptr) {
            // The name may lie in the part of the directory that could not be read.
            if (const err_t damage = Damage(node)) return damage;
            break;
        }
        node = child;
    }
    if (i < count) return i + 1 == count ? err::file_not_found : err::path_not_found;
    RunQueuedWork();

    // The name is made before the node opens, so that a failure leaves nothing open.
    if (name != nullptr && count > 0) {
        kv_heap_ma_c heap;
        *name = str::convert_dup(heap, node->name);
        if (*name == nullptr) return err::out_of_memory;
    }
    if (node->open_sequence == 0) {
        node->handle = handle;
        rblink_t* before = nullptr;
        rb_find_pos(open_nodes_, compare_handle, &handle, &before);
        rb_insert_after(&open_nodes_, before, &node->open_link);
    }
    ++node->open_sequence;
    describe(node, info);
    return err::success;
}

void Media::DeleteCursors(u64 handle) {
    for (ListCursor* cursor; (cursor = find_cursor(cursors_, handle, 0)) != nullptr;) {
        rb_remove(&cursors_, &cursor->link);
        delete cursor;
    }
}

err_t Media::Close(u64 handle, u64 sequence) {
    Node* node = NodeByHandle(handle);
    if (node == nullptr) return err::invalid_parameter;
    // A later open exists.
    if (sequence != se_all_sequences && node->open_sequence > sequence) return err::success;
    DeleteCursors(handle);
    if (sequence == se_all_sequences) {
        rb_remove(&open_nodes_, &node->open_link);
        node->handle = 0;
        node->open_sequence = 0;
    }
    return err::success;
}

err_t Media::List(u64 handle, u64 list_id, SeListResult* sink) {
    ListCursor* cursor = find_cursor(cursors_, handle, list_id);
    if (cursor == nullptr) {
        Node* node = NodeByHandle(handle);
        if (node == nullptr) return err::invalid_parameter;
        ExpandNode(node);
        RunQueuedWork();
        // A damaged directory is not listed in part as if it were complete.
        if (const err_t damage = Damage(node)) return damage;
        cursor = new (std::nothrow) ListCursor{{}, node, nullptr, list_id};
        if (cursor == nullptr) return err::out_of_memory;
        const CursorKey key{handle, list_id};
        rblink_t* before = nullptr;
        rb_find_pos(cursors_, compare_cursor, &key, &before);
        rb_insert_after(&cursors_, before, &cursor->link);
        cursor->next = first_child(node);
    }
    for (;;) {
        Node* child = cursor->next;
        if (child == nullptr) {
            sink->NoMore();
            return err::success;
        }
        SeFileAttribs attribs{};
        attribs.type = child->type;
        attribs.attribute_flags = child->attribute_flags;
        attribs.file_id = child->id;
        if (child->type == node_type::file) attribs.size = child->size;
        attribs.create_time = child->create_time;
        attribs.write_time = child->write_time;
        bool more = false;
        // A refused entry is offered again by the next call.
        if (!sink->Add(&attribs, child->name, &more)) return err::success;
        cursor->next = next_sibling(cursor->directory, child);
        if (!more) return err::success;
    }
}

err_t Media::ListEnd(u64 handle, u64 list_id) {
    ListCursor* cursor = find_cursor(cursors_, handle, list_id);
    if (cursor == nullptr) return err::invalid_parameter;
    rb_remove(&cursors_, &cursor->link);
    delete cursor;
    return err::success;
}

// Walks `length` bytes of the node's data from `offset` (clipped to its size) as pieces of the
// image: run(image position, bytes), with zeros_run for an extent at sector 0, which reads as
// zeros except on a node without a volume ("image.iso"). The first error of run is returned.
template <class Run>
err_t Media::WalkData(const Node* node, u64 offset, u64 length, Run run) {
    if (offset >= node->size) return err::success;
    const u64 base = node->data_offset;
    u64 pos = base + offset;
    u64 end = base + node->size;
    if (end - pos > length) end = pos + length;
    u64 extent_first = 0;  // where the extent starts in the node's data space
    for (const Extent* e = &node->first_extent; e != nullptr && pos < end; e = e->next) {
        const u64 extent_end = extent_first + u64(e->sector_count) * sector_size;
        if (extent_end > pos) {
            const u64 chunk = (end < extent_end ? end : extent_end) - pos;
            const bool zeros = e->start_sector == 0 && node->volume != nullptr;
            const u64 at =
                zeros ? zeros_run : u64(e->start_sector) * sector_size + (pos - extent_first);
            if (err_t error = run(at, chunk)) return error;
            pos += chunk;
        }
        extent_first = extent_end;
    }
    // A damaged node whose extents end before its size: the data ends at the last extent.
    return pos < end ? err::end_of_data : err::success;
}

err_t Media::Read(u64 handle, u64 offset, void* buffer, u32 length, u32* done) {
    *done = 0;
    const Node* node = NodeByHandle(handle);
    if (node == nullptr) return err::invalid_parameter;
    auto* out = static_cast<u8*>(buffer);
    return WalkData(node, offset, length, [&](u64 at, u64 bytes) {
        const u32 chunk = u32(bytes);
        if (at == zeros_run) {
            std::memset(out, 0, chunk);
        } else if (const err_t error = ReadImage(at, out, chunk)) {
            return error;
        }
        out += chunk;
        *done += chunk;
        return err::success;
    });
}

// The node's whole data as Read reads it; a damaged node's missing tail is Read's to report.
err_t Media::PlanRead(u64 handle) {
    const Node* node = NodeByHandle(handle);
    if (node == nullptr) return err::invalid_parameter;
    const err_t error = WalkData(node, 0, node->size, [this](u64 at, u64 bytes) {
        return at == zeros_run ? err::success : reader_->plan_add(at, bytes);
    });
    return error == err::end_of_data ? err::success : error;
}

err_t Media::PlanStart() { return reader_->plan_start(false); }

void Media::PlanEnd() { reader_->plan_end(); }

err_t Media::MediaSize(u64* bytes) {
    *bytes = media_size_;
    return err::success;
}

err_t Media::CloseFiles() {
    reader_->close_files();
    return err::success;
}

err_t Media::VolumeInfo(u64 handle, u64* create_time, char16_t** label) {
    Node* node = NodeOrRoot(handle);
    if (node == nullptr) return err::invalid_parameter;
    return node->volume == nullptr ? err::success : node->volume->Info(create_time, label);
}

err_t Media::Reopen(u64 handle, SeOpenInfo* info) {
    Node* node = NodeOrRoot(handle);
    if (node == nullptr) return err::invalid_parameter;
    ++node->open_sequence;
    describe(node, info);
    return err::success;
}

}  // namespace IsoFs
