/*
 * Checks a red-black tree whose links are embedded in the test's own items. Insertion takes the
 * element to go behind instead of a key, so the caller decides the order among equals, and by_key
 * serves the lookups alone. The tests keep the expected order in a vector beside the tree and pass
 * both to tree_is, which verifies the structure first and then walks it in both directions. Items
 * must stay at a fixed address while linked, so the vectors that own them get their full size up
 * front.
 */
#include "base/rblink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// The link is not the first member, so getting from a link back to its item takes the offset that
// item_of subtracts.
struct Item {
    int key = 0;
    rblink_t link{};
};

// Null maps to null, so a lookup that finds nothing can be compared directly with an expected null
// item.
Item* item_of(rblink_t* link) {
    return link == nullptr
               ? nullptr
               : reinterpret_cast<Item*>(reinterpret_cast<char*>(link) - offsetof(Item, link));
}

// The result is positive when the key belongs behind the element and negative when it belongs
// before it. The const_cast only satisfies item_of's parameter; nothing is written through it.
int by_key(const void* key, const rblink_t* link) {
    const int k = *static_cast<const int*>(key);
    const int other = item_of(const_cast<rblink_t*>(link))->key;
    return k > other ? 1 : k < other ? -1 : 0;
}

// Checks the subtree under `node`, which the caller reached as a child of colour `colour`, and
// stores its black height (absent children count one).
testing::AssertionResult check_subtree(const rblink_t* node, u8 colour, int* black_height) {
    int heights[2];
    for (int side = 0; side < 2; ++side) {
        const rblink_t* child = node->child[side];
        const u8 c = node->colour[side];
        // A missing child is recorded twice, as a null pointer and as rb_absent in the colour
        // byte, and the two must agree.
        if ((child == nullptr) != (c == rb_absent))
            return testing::AssertionFailure()
                   << "colour byte of side " << side << " disagrees with the child's presence";
        if (child == nullptr) {
            heights[side] = 1;
            continue;
        }
        if (c != rb_red && c != rb_black)
            return testing::AssertionFailure() << "colour byte " << int(c);
        if (child->parent != node) return testing::AssertionFailure() << "wrong parent link";
        // A node's own colour is stored in its parent, which is why it arrives here as an
        // argument.
        if (colour == rb_red && c == rb_red) return testing::AssertionFailure() << "red under red";
        auto sub = check_subtree(child, c, &heights[side]);
        if (!sub) return sub;
    }
    // Both sides must have the same black height. A black node with no children sees 1 and 1 and
    // reports 2; a red one reports 1.
    if (heights[0] != heights[1])
        return testing::AssertionFailure()
               << "black heights " << heights[0] << " and " << heights[1];
    *black_height = heights[0] + (colour == rb_black ? 1 : 0);
    return testing::AssertionSuccess();
}

// Every red-black property, and that the tree holds exactly `order`, forwards and backwards.
testing::AssertionResult tree_is(rblink_t* root, const std::vector<Item*>& order) {
    // An empty tree has no structure to check, but the walks below still run and must give
    // nothing.
    if (root != nullptr) {
        if (root->parent != nullptr) return testing::AssertionFailure() << "root has a parent";
        int height;
        // The root has no parent to hold its colour, so it counts as black and may have red
        // children.
        auto sub = check_subtree(root, rb_black, &height);
        if (!sub) return sub;
    }
    std::vector<Item*> forwards;
    for (rblink_t* l = rb_first(root); l != nullptr; l = rb_next(root, l)) {
        forwards.push_back(item_of(l));
        // Broken links could form a cycle that never ends. One element too many already makes the
        // comparison fail, so the walk can stop there.
        if (forwards.size() > order.size()) break;
    }
    std::vector<Item*> backwards;
    for (rblink_t* l = rb_last(root); l != nullptr; l = rb_prev(root, l)) {
        backwards.push_back(item_of(l));
        if (backwards.size() > order.size()) break;
    }
    std::reverse(backwards.begin(), backwards.end());
    if (forwards != order) return testing::AssertionFailure() << "forward walk differs";
    if (backwards != order) return testing::AssertionFailure() << "backward walk differs";
    return testing::AssertionSuccess();
}

TEST(RbLink, EmptyTree) {
    rblink_t* root = nullptr;
    const int key = 1;
    rblink_t stale{};
    // Starts out non-null so that the check below proves that rb_find_pos wrote null on an empty
    // tree.
    rblink_t* pred = &stale;
    EXPECT_EQ(rb_first(root), nullptr);
    EXPECT_EQ(rb_last(root), nullptr);
    EXPECT_EQ(rb_find(root, by_key, &key), nullptr);
    EXPECT_EQ(rb_find_pos(root, by_key, &key, &pred), nullptr);
    EXPECT_EQ(pred, nullptr);
    EXPECT_EQ(rb_pred(root, by_key, &key), nullptr);

    Item only{7};
    rb_insert_after(&root, nullptr, &only.link);
    EXPECT_TRUE(tree_is(root, {&only}));
    rb_remove(&root, &only.link);
    EXPECT_EQ(root, nullptr);
}

TEST(RbLink, EqualElementsKeepTheCallersOrderAndFindGivesTheLeftmost) {
    Item a{5}, b{5}, c{5}, low{1}, high{9};
    rblink_t* root = nullptr;
    // The order grows as high; low, high; low, b, high; low, b, c, high; and at last a goes in
    // between low and b.
    rb_insert_after(&root, nullptr, &high.link);
    rb_insert_after(&root, nullptr, &low.link);
    rb_insert_after(&root, &low.link, &b.link);  // after a named element
    rb_insert_after(&root, &b.link, &c.link);    // after an equal: behind it
    const int five = 5;
    // rb_pred gives the last element below the key, here low, so inserting behind it puts a in
    // front of the equals.
    rb_insert_after(&root, rb_pred(root, by_key, &five), &a.link);  // before its equals
    ASSERT_TRUE(tree_is(root, {&low, &a, &b, &c, &high}));

    rblink_t* found = rb_find(root, by_key, &five);
    EXPECT_EQ(found, &a.link);
    EXPECT_EQ(rb_next(root, found), &b.link);
    EXPECT_EQ(rb_next(root, rb_next(root, found)), &c.link);

    rblink_t* pred = nullptr;
    EXPECT_EQ(rb_find_pos(root, by_key, &five, &pred), &a.link);
    EXPECT_EQ(pred, &low.link);
    // The predecessor output is optional.
    EXPECT_EQ(rb_find_pos(root, by_key, &five, nullptr), &a.link);
    const int six = 6, zero = 0, ten = 10;
    // A miss still reports the predecessor: 6 falls behind c, the last of the fives, and 0 has
    // nothing before it.
    EXPECT_EQ(rb_find_pos(root, by_key, &six, &pred), nullptr);
    EXPECT_EQ(pred, &c.link);
    EXPECT_EQ(rb_find_pos(root, by_key, &zero, &pred), nullptr);
    EXPECT_EQ(pred, nullptr);
    EXPECT_EQ(rb_pred(root, by_key, &ten), &high.link);
    EXPECT_EQ(rb_pred(root, by_key, &zero), nullptr);
    EXPECT_EQ(rb_pred(root, by_key, &five), &low.link);
}

TEST(RbLink, InsertAfterNoneMakesTheElementFirst) {
    std::vector<Item> items(20);
    std::vector<Item*> order;
    rblink_t* root = nullptr;
    for (int i = 0; i < 20; ++i) {
        // Keys fall from 100 to 81, so putting each new element first keeps the tree sorted.
        items[i].key = 100 - i;
        rb_insert_after(&root, nullptr, &items[i].link);
        order.insert(order.begin(), &items[i]);
        ASSERT_TRUE(tree_is(root, order));
        ASSERT_EQ(rb_first(root), &items[i].link);
    }
}

TEST(RbLink, AscendingAndDescendingRunsStayBalanced) {
    for (bool ascending : {true, false}) {
        std::vector<Item> items(1000);
        std::vector<Item*> order;
        rblink_t* root = nullptr;
        for (int i = 0; i < 1000; ++i) {
            items[i].key = ascending ? i : -i;
            // Growing at one end only would turn a tree without rebalancing into a chain. The
            // descending run uses keys 0, -1, -2 and so on, each inserted as the first element.
            rb_insert_after(&root, ascending ? rb_last(root) : nullptr, &items[i].link);
            if (ascending)
                order.push_back(&items[i]);
            else
                order.insert(order.begin(), &items[i]);
        }
        ASSERT_TRUE(tree_is(root, order));
        // Remove from the front, the back and the middle in turn.
        for (int i = 0; !order.empty(); ++i) {
            // With 1000 elements the first three removals take index 0, then 998 of the remaining
            // 999, then 499 of the remaining 998.
            const size_t at = i % 3 == 0 ? 0 : i % 3 == 1 ? order.size() - 1 : order.size() / 2;
            rb_remove(&root, &order[at]->link);
            order.erase(order.begin() + at);
            ASSERT_TRUE(tree_is(root, order)) << "after removal " << i;
        }
        EXPECT_EQ(root, nullptr);
    }
}

// Random inserts (before the equals, after a named equal, or first) and removals against a
// vector model, with many equal keys.
TEST(RbLink, RandomSequencesMatchTheModel) {
    constexpr int pool_size = 300;
    constexpr int key_range = 25;
    for (unsigned seed : {1u, 2u, 3u, 42u, 2024u}) {
        std::mt19937 rng(seed);
        std::vector<Item> items(pool_size);
        std::vector<Item*> free_items;
        for (Item& item : items) free_items.push_back(&item);
        std::vector<Item*> model;
        rblink_t* root = nullptr;
        // The model stays sorted by key, so this gives the first element not below the key, which
        // is the start of its equals if there are any.
        auto lower = [&](int key) {
            return std::lower_bound(model.begin(), model.end(), key,
                                    [](const Item* i, int k) { return i->key < k; });
        };
        for (int step = 0; step < 4000; ++step) {
            // Every item is either free or in the model. An empty model forces an insert and an
            // empty free list forces a removal; otherwise 55 in 100 steps insert on average, so
            // the tree tends to grow.
            const bool insert = !free_items.empty() && (model.empty() || rng() % 100 < 55);
            if (insert) {
                Item* item = free_items.back();
                free_items.pop_back();
                item->key = int(rng() % key_range);
                auto at = lower(item->key);
                const unsigned mode = rng() % 3;
                // Modes 0 and 1 apply only if their condition holds; otherwise the step falls
                // through to inserting before the equals, which works for any key.
                if (mode == 0 && at != model.end() && (*at)->key == item->key) {
                    // After a named equal element.
                    size_t equals = 0;
                    while (at + equals != model.end() && at[equals]->key == item->key) ++equals;
                    // Picks one of the equals at random. With three equals and a draw of 1, the
                    // new item goes behind the second of them.
                    at += rng() % equals;
                    rb_insert_after(&root, &(*at)->link, &item->link);
                    model.insert(at + 1, item);
                } else if (mode == 1 && (model.empty() || item->key <= model.front()->key)) {
                    rb_insert_after(&root, nullptr, &item->link);
                    model.insert(model.begin(), item);
                } else {
                    // The key must be set before this call, because rb_pred searches by it. The
                    // place behind the predecessor is the same as index at in the model.
                    rb_insert_after(&root, rb_pred(root, by_key, &item->key), &item->link);
                    model.insert(at, item);
                }
            } else {
                const size_t at = rng() % model.size();
                rb_remove(&root, &model[at]->link);
                // The link keeps whatever the removal left in it, and the next insert takes this
                // very item, so insertion must not rely on a cleared link.
                free_items.push_back(model[at]);
                model.erase(model.begin() + at);
            }
            ASSERT_TRUE(tree_is(root, model)) << "seed " << seed << " step " << step;

            // Gives -1 to 25 while stored keys run from 0 to 24, so lookups also miss below and
            // above everything in the tree.
            const int key = int(rng() % (key_range + 2)) - 1;
            auto at = lower(key);
            Item* first_equal = at != model.end() && (*at)->key == key ? *at : nullptr;
            // The element just before the first one not below the key is the last with a lower
            // key, or null if there is none.
            Item* before = at == model.begin() ? nullptr : at[-1];
            rblink_t* pred = nullptr;
            ASSERT_EQ(item_of(rb_find(root, by_key, &key)), first_equal);
            ASSERT_EQ(item_of(rb_find_pos(root, by_key, &key, &pred)), first_equal);
            ASSERT_EQ(item_of(pred), before);
            ASSERT_EQ(item_of(rb_pred(root, by_key, &key)), before);
        }
    }
}

}  // namespace
