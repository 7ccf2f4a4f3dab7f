// rblink_t: the intrusive red-black tree link behind every ordered collection (media nodes, work
// queues, the user-text table). Links carry no key; every ordered operation takes a comparison
// cmp(key, link): positive when key sorts after the element, negative before, 0 equal. Elements
// that compare equal may coexist, in the order their callers placed them.
#pragma once

#include "base/types.h"

struct rblink_t {
    rblink_t* parent;
    rblink_t* child[2];  // left, right
    u8 colour[2];        // per side: rb_absent, or the colour of that child
};

inline constexpr u8 rb_red = 0;
inline constexpr u8 rb_black = 1;
inline constexpr u8 rb_absent = 255;

using rb_cmp_fn = int (*)(const void* key, const rblink_t* link);

rblink_t* rb_first(rblink_t* root);
rblink_t* rb_last(rblink_t* root);
rblink_t* rb_next(rblink_t* root, rblink_t* link);
rblink_t* rb_prev(rblink_t* root, rblink_t* link);

// The first (leftmost) element equal to key, or null.
rblink_t* rb_find(rblink_t* root, rb_cmp_fn cmp, const void* key);
// As rb_find; *pred (when given) receives the greatest element sorting before key: the place to
// insert key before its equals.
rblink_t* rb_find_pos(rblink_t* root, rb_cmp_fn cmp, const void* key, rblink_t** pred);
// The greatest element for which cmp(key, element) > 0, or null.
rblink_t* rb_pred(rblink_t* root, rb_cmp_fn cmp, const void* key);

// Links `link` in directly after `after` (or first, when after is null) and rebalances.
void rb_insert_after(rblink_t** root, rblink_t* after, rblink_t* link);
// Unlinks `link` and rebalances; its memory stays the caller's.
void rb_remove(rblink_t** root, rblink_t* link);
