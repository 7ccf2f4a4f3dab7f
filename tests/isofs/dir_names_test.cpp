#include "isofs/dir_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rblink.h"

namespace {

TEST(DirNames, OrderByFoldedCodePoints) {
    struct Case {
        const char* key;
        u32 key_length;
        const char* name;
        int sign;
    };
    const Case cases[] = {
        {"abc", 3, "ABC", 0},
        {"ab", 2, "abc", -1},                // a prefix sorts first
        {"abcd", 3, "abc", 0},               // the key is counted
        {"\xCF\x82", 2, "\xCE\xA3", 0},      // final sigma folds to sigma
        {"\xFF", 1, "\xF4\x8F\xBF\xBF", 1},  // malformed input sorts after every code point
        {"b", 1, "A", 1},
    };
    for (const Case& c : cases) {
        const int got = dir_name_compare(c.key, c.key_length, c.name);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.key << " vs " << c.name;
    }
}

}  // namespace

namespace {

struct Entry {
    rblink_t link;
    const char* name;
};

struct Key {
    const char* name;
    u32 length;
};

int compare_key(const void* key, const rblink_t* link) {
    const auto* k = static_cast<const Key*>(key);
    return dir_name_compare(k->name, k->length, reinterpret_cast<const Entry*>(link)->name);
}

// Adds an entry behind every name equal to it, as a directory listing keeps them.
void add(rblink_t** root, Entry* entry) {
    const Key key{entry->name, all_units};
    rblink_t* after = nullptr;
    rblink_t* equal = rb_find_pos(*root, compare_key, &key, &after);
    while (equal != nullptr && compare_key(&key, equal) == 0) {
        after = equal;
        equal = rb_next(*root, equal);
    }
    rb_insert_after(root, after, &entry->link);
}

TEST(DirNames, NamesEqualButForCaseAreBothKeptInTheOrderAdded) {
    Entry entries[] = {{{}, "zeta"}, {{}, "abc"}, {{}, "Beta"}, {{}, "ABC"}, {{}, "aBc"}};
    rblink_t* root = nullptr;
    for (Entry& e : entries) add(&root, &e);

    std::string listing;
    for (rblink_t* l = rb_first(root); l != nullptr; l = rb_next(root, l))
        listing += std::string(reinterpret_cast<Entry*>(l)->name) + " ";
    EXPECT_EQ(listing, "abc ABC aBc Beta zeta ");

    const Key key{"ABCdef", 3};
    EXPECT_EQ(rb_find(root, compare_key, &key), &entries[1].link);  // the one added first
}

}  // namespace
