// Red-black tree over intrusive links. A link records the colours of its children on its own
// side (colour[side]); the root has no parent to record its colour and therefore counts black.
// Because a node's colour lives in its parent, every rotation rewrites the colour bytes of the
// links whose parents change, and recolouring is done after a rotation, once each node sits in
// its final place: a node rotated into the root position silently becomes black.
#include "base/rblink.h"

namespace {

constexpr int left = 0;
constexpr int right = 1;

int side_of(const rblink_t* link) { return link->parent->child[right] == link ? right : left; }

u8 colour_of(const rblink_t* link) {
    return link->parent == nullptr ? rb_black : link->parent->colour[side_of(link)];
}

void set_colour(rblink_t* link, u8 colour) {
    if (link->parent != nullptr) link->parent->colour[side_of(link)] = colour;
}

// An absent child counts black.
bool child_is_red(const rblink_t* link, int side) { return link->colour[side] == rb_red; }

rblink_t* extreme(rblink_t* link, int side) {
    if (link == nullptr) return nullptr;
    while (link->child[side] != nullptr) link = link->child[side];
    return link;
}

// The neighbour of link towards `side` in order: next for right, previous for left.
rblink_t* neighbour(rblink_t* link, int side) {
    if (link->child[side] != nullptr) return extreme(link->child[side], 1 - side);
    while (link->parent != nullptr && side_of(link) == side) link = link->parent;
    return link->parent;
}

// Puts `replacement` (which may be null) where `link` hangs: in link's parent or as the root.
// The colour byte of that place is left alone.
void replace_in_parent(rblink_t** root, rblink_t* link, rblink_t* replacement) {
    if (link->parent == nullptr)
        *root = replacement;
    else
        link->parent->child[side_of(link)] = replacement;
    if (replacement != nullptr) replacement->parent = link->parent;
}

// Moves x down towards `side`; its child on the other side takes its place. Every node keeps
// its colour, except that a node becoming the root counts black from then on.
void rotate(rblink_t** root, rblink_t* x, int side) {
    const int other = 1 - side;
    rblink_t* y = x->child[other];
    rblink_t* middle = y->child[side];
    const u8 x_colour = colour_of(x);
    const u8 y_colour = x->colour[other];
    const u8 middle_colour = y->colour[side];

    replace_in_parent(root, x, y);
    if (y->parent != nullptr) y->parent->colour[side_of(y)] = y_colour;
    y->child[side] = x;
    y->colour[side] = x_colour;
    x->parent = y;
    x->child[other] = middle;
    x->colour[other] = middle_colour;
    if (middle != nullptr) middle->parent = x;
}

void insert_fixup(rblink_t** root, rblink_t* link) {
    // link is red; only a red parent breaks the tree. A red parent is never the root.
    while (link->parent != nullptr && colour_of(link->parent) == rb_red) {
        rblink_t* parent = link->parent;
        rblink_t* grand = parent->parent;
        const int side = side_of(parent);
        const int other = 1 - side;
        if (child_is_red(grand, other)) {
            set_colour(parent, rb_black);
            set_colour(grand->child[other], rb_black);
            set_colour(grand, rb_red);
            link = grand;
            continue;
        }
        if (side_of(link) == other) {
            rotate(root, parent, side);
            parent = link;
        }
        rotate(root, grand, other);
        set_colour(parent, rb_black);
        set_colour(grand, rb_red);
        return;
    }
}

// The subtree hanging on `side` of parent (possibly empty) is one black short.
void remove_fixup(rblink_t** root, rblink_t* parent, int side) {
    for (;;) {
        const int other = 1 - side;
        rblink_t* sibling = parent->child[other];
        if (child_is_red(parent, other)) {
            rotate(root, parent, side);
            set_colour(sibling, rb_black);
            set_colour(parent, rb_red);
            sibling = parent->child[other];
        }
        if (!child_is_red(sibling, left) && !child_is_red(sibling, right)) {
            set_colour(sibling, rb_red);
            if (colour_of(parent) == rb_red) {
                set_colour(parent, rb_black);
                return;
            }
            if (parent->parent == nullptr) return;
            side = side_of(parent);
            parent = parent->parent;
            continue;
        }
        if (!child_is_red(sibling, other)) {
            rblink_t* near = sibling->child[side];
            rotate(root, sibling, other);
            set_colour(near, rb_black);
            set_colour(sibling, rb_red);
            sibling = near;
        }
        const u8 parent_colour = colour_of(parent);
        rblink_t* far = sibling->child[other];
        rotate(root, parent, side);
        set_colour(sibling, parent_colour);
        set_colour(parent, rb_black);
        set_colour(far, rb_black);
        return;
    }
}

// Exchanges the places of link (which has two children) and its in-order predecessor pred
// (which has no right child). The elements stay where they are in memory; their links are
// rewritten, and the colour bytes stay with the places.
void exchange_with_pred(rblink_t** root, rblink_t* link, rblink_t* pred) {
    rblink_t* link_left = link->child[left];
    rblink_t* link_right = link->child[right];
    rblink_t* pred_parent = pred->parent;
    rblink_t* pred_left = pred->child[left];
    const u8 pred_left_colour = pred->colour[left];

    replace_in_parent(root, link, pred);
    pred->colour[left] = link->colour[left];
    pred->colour[right] = link->colour[right];
    pred->child[right] = link_right;
    link_right->parent = pred;
    if (link_left == pred) {
        pred->child[left] = link;
        link->parent = pred;
    } else {
        pred->child[left] = link_left;
        link_left->parent = pred;
        pred_parent->child[right] = link;
        link->parent = pred_parent;
    }
    link->child[left] = pred_left;
    link->colour[left] = pred_left_colour;
    if (pred_left != nullptr) pred_left->parent = link;
    link->child[right] = nullptr;
    link->colour[right] = rb_absent;
}

void attach(rblink_t* parent, int side, rblink_t* link) {
    parent->child[side] = link;
    parent->colour[side] = rb_red;
    link->parent = parent;
}

// The descent shared by the searches: the leftmost equal element, and the last element passed
// on the way that sorts before key.
rblink_t* descend(rblink_t* node, rb_cmp_fn cmp, const void* key, rblink_t** before) {
    rblink_t* match = nullptr;
    *before = nullptr;
    while (node != nullptr) {
        const int order = cmp(key, node);
        if (order > 0) {
            *before = node;
            node = node->child[right];
        } else {
            if (order == 0) match = node;
            node = node->child[left];
        }
    }
    return match;
}

}  // namespace

rblink_t* rb_first(rblink_t* root) { return extreme(root, left); }
rblink_t* rb_last(rblink_t* root) { return extreme(root, right); }
rblink_t* rb_next(rblink_t*, rblink_t* link) { return neighbour(link, right); }
rblink_t* rb_prev(rblink_t*, rblink_t* link) { return neighbour(link, left); }

rblink_t* rb_find(rblink_t* root, rb_cmp_fn cmp, const void* key) {
    rblink_t* before;
    return descend(root, cmp, key, &before);
}

rblink_t* rb_find_pos(rblink_t* root, rb_cmp_fn cmp, const void* key, rblink_t** pred) {
    rblink_t* before;
    rblink_t* match = descend(root, cmp, key, &before);
    if (pred != nullptr) *pred = before;
    return match;
}

rblink_t* rb_pred(rblink_t* root, rb_cmp_fn cmp, const void* key) {
    rblink_t* before;
    descend(root, cmp, key, &before);
    return before;
}

void rb_insert_after(rblink_t** root, rblink_t* after, rblink_t* link) {
    link->parent = nullptr;
    link->child[left] = link->child[right] = nullptr;
    link->colour[left] = link->colour[right] = rb_absent;
    if (*root == nullptr) {
        *root = link;
        return;
    }
    if (after == nullptr)
        attach(rb_first(*root), left, link);
    else if (after->child[right] == nullptr)
        attach(after, right, link);
    else
        attach(extreme(after->child[right], left), left, link);
    insert_fixup(root, link);
}

void rb_remove(rblink_t** root, rblink_t* link) {
    if (link->child[left] != nullptr && link->child[right] != nullptr)
        exchange_with_pred(root, link, extreme(link->child[left], right));
    // link now has at most one child; a lone child is red under a black link and takes its
    // place, black.
    rblink_t* child = link->child[link->child[left] != nullptr ? left : right];
    if (child != nullptr) {
        replace_in_parent(root, link, child);
        set_colour(child, rb_black);
        return;
    }
    rblink_t* parent = link->parent;
    if (parent == nullptr) {
        *root = nullptr;
        return;
    }
    const int side = side_of(link);
    const u8 colour = parent->colour[side];
    parent->child[side] = nullptr;
    parent->colour[side] = rb_absent;
    if (colour == rb_black) remove_fixup(root, parent, side);
}
