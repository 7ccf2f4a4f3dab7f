// The node tree: children ordered by name, extents, and the expansion of a directory on first
// use.
#include <cstring>
#include <functional>

#include "isofs/dir_names.h"
#include "isofs/media.h"

namespace IsoFs {

namespace {

Node* sibling_node(rblink_t* link) {
    return reinterpret_cast<Node*>(reinterpret_cast<u8*>(link) - offsetof(Node, sibling_link));
}

struct NameKey {
    const char* name;
    u32 length;
};

int compare_name(const void* key, const rblink_t* link) {
    const auto* k = static_cast<const NameKey*>(key);
    return dir_name_compare(k->name, k->length, sibling_node(const_cast<rblink_t*>(link))->name);
}

// The last child of an equal run starting at `first`: equal names keep the order they were
// added in.
rblink_t* last_equal(rblink_t* root, rblink_t* first, const NameKey& key) {
    rblink_t* last = first;
    for (rblink_t* next = rb_next(root, first); next != nullptr && compare_name(&key, next) == 0;
         next = rb_next(root, next))
        last = next;
    return last;
}

// Sectors [first, end) of one volume holding directory data that has been read. The claimed
// runs of a volume never overlap.
struct WalkedExtent {
    rblink_t link;
    const Volume* volume;
    u64 first;
    u64 end;
};

// Overlapping runs of one volume compare equal.
int compare_walked(const void* key, const rblink_t* link) {
    const auto* k = static_cast<const WalkedExtent*>(key);
    const auto* w = reinterpret_cast<const WalkedExtent*>(link);
    if (k->volume != w->volume) return std::less<const Volume*>()(k->volume, w->volume) ? -1 : 1;
    if (k->end <= w->first) return -1;
    if (k->first >= w->end) return 1;
    return 0;
}

// A directory whose reading failed because the reader could not deliver its data.
struct DamagedDirectory {
    rblink_t link;
    const Node* node;
};

int compare_damaged(const void* key, const rblink_t* link) {
    const Node* k = static_cast<const Node*>(key);
    const Node* n = reinterpret_cast<const DamagedDirectory*>(link)->node;
    if (k == n) return 0;
    return std::less<const Node*>()(k, n) ? -1 : 1;
}

constexpr u64 sectors_for(u64 bytes, u32 sector_size) {
    return (bytes + sector_size - 1) / sector_size;
}

}  // namespace

err_t Media::AddChild(Node* parent, Volume* volume, const char* name, u32 lookup_length,
                      u32 full_length, u64 id, u8 type, Node** child) {
    *child = nullptr;
    NameKey key{name, lookup_length};
    rblink_t* before = nullptr;
    rblink_t* equal = rb_find_pos(parent->children, compare_name, &key, &before);
    u32 length = lookup_length;
    if (equal != nullptr) {
        // The shortened name is taken: the full name is stored.
        length = full_length;
        if (lookup_length < full_length) {
            key.length = full_length;
            equal = rb_find_pos(parent->children, compare_name, &key, &before);
        }
    }
    if (equal != nullptr) before = last_equal(parent->children, equal, key);

    auto* node = static_cast<Node*>(arena_.Alloc(node_bytes(length)));
    if (node == nullptr) return err::out_of_memory;
    std::memcpy(node->name, name, length);
    node->name[length] = 0;
    node->volume = volume;
    node->id = id;
    node->type = type;
    rb_insert_after(&parent->children, before, &node->sibling_link);
    *child = node;
    return err::success;
}

void Media::RemoveChild(Node* parent, Node* child) {
    rb_remove(&parent->children, &child->sibling_link);
}

err_t Media::AddExtent(Node* node, u32 start_sector, u64 length) {
    const u64 sectors = sectors_for(length, sector_size);
    if (sectors > 0xFFFFFFFFu) return err::bad_format;
    auto* extent = static_cast<Extent*>(arena_.Alloc(sizeof(Extent)));
    if (extent == nullptr) return err::out_of_memory;
    *extent = {nullptr, start_sector, u32(sectors)};
    Extent* last = &node->first_extent;
    while (last->next != nullptr) last = last->next;
    last->next = extent;
    node->size += length;
    return err::success;
}

// Names equal but for case are distinct entries: each listed name must lead back to its own
// node, so a name spelled exactly as asked wins over the first of its equals.
Node* Media::FindChild(Node* parent, const char* name, u32 length) {
    const NameKey key{name, length};
    rblink_t* first = rb_find(parent->children, compare_name, &key);
    for (rblink_t* link = first; link != nullptr && compare_name(&key, link) == 0;
         link = rb_next(parent->children, link)) {
        Node* node = sibling_node(link);
        if (strnlen(node->name, size_t(length) + 1) == length &&
            std::memcmp(node->name, name, length) == 0)
            return node;
    }
    return first == nullptr ? nullptr : sibling_node(first);
}

// A hostile image can point a directory at an ancestor's data, or at data read already through
// another record, or give it data that runs over other directories. Each sector of a volume is
// therefore read as directory data at most once: a directory whose data overlaps data already
// read is not walked, so no walk repeats and the work stays bounded by the image size.
err_t Media::ClaimDirectoryExtents(const Node* node) {
    for (const Extent* e = &node->first_extent; e != nullptr; e = e->next) {
        if (e->sector_count == 0) continue;
        WalkedExtent key{{}, node->volume, e->start_sector, u64(e->start_sector) + e->sector_count};
        rblink_t* before = nullptr;
        if (rb_find_pos(walked_, compare_walked, &key, &before) != nullptr) return err::bad_format;
        auto* claim = static_cast<WalkedExtent*>(arena_.Alloc(sizeof(WalkedExtent)));
        if (claim == nullptr) return err::out_of_memory;
        *claim = key;
        rb_insert_after(&walked_, before, &claim->link);
    }
    return err::success;
}

void Media::ExpandNode(Node* node) {
    if (node->status != node_status::unexpanded) return;
    node->status = node_status::not_directory;
    if (node->type != node_type::directory) return;
    node->status = node_status::read;
    if (node->volume == nullptr) return;
    err_t error = ClaimDirectoryExtents(node);
    bool ran_work = false;
    read_fault_ = err::success;
    if (error == err::success) error = node->volume->ReadDirectory(node, &ran_work);
    if (error != err::success) node->status = error;
    // Malformed directory data keeps the entries read before it; data the reader cannot deliver
    // (a block failing its hash or its decoding) makes the directory damaged.
    if (error != err::success && read_fault_ != err::success) MarkDamaged(node);
    if (ran_work) RunQueuedWork();
}

void Media::MarkDamaged(const Node* node) {
    rblink_t* before = nullptr;
    if (rb_find_pos(damaged_, compare_damaged, node, &before) != nullptr) return;
    auto* mark = static_cast<DamagedDirectory*>(arena_.Alloc(sizeof(DamagedDirectory)));
    if (mark == nullptr) {
        // Rather than let a damaged directory pass as merely malformed, every directory that
        // could not be read counts as damaged from now on.
        damage_unmarked_ = true;
        return;
    }
    mark->node = node;
    rb_insert_after(&damaged_, before, &mark->link);
}

err_t Media::Damage(const Node* node) const {
    const u32 status = node->status;
    if (status == node_status::unexpanded || status == node_status::read ||
        status == node_status::not_directory)
        return err::success;
    // A directory read in part for want of memory is no more complete than a damaged one.
    if (status == err::out_of_memory) return status;
    return damage_unmarked_ || rb_find(damaged_, compare_damaged, node) != nullptr ? status
                                                                                   : err::success;
}

}  // namespace IsoFs
