#include "usertext/ut_map.h"

#include <algorithm>
#include <cstdlib>

#include "base/format.h"
#include "base/owner.h"
#include "base/str.h"
#include "scf/scf_parser.h"

namespace {

// A key or text that need not be terminated.
struct Slice {
    const char16_t* units;
    u32 length;
};

char16_t* entry_key(rblink_t* link) { return reinterpret_cast<char16_t*>(link + 1); }
const char16_t* entry_key(const rblink_t* link) {
    return reinterpret_cast<const char16_t*>(link + 1);
}
const char16_t* entry_text(const rblink_t* link) {
    const char16_t* key = entry_key(link);
    return key + str::len(key) + 1;
}

int compare_key(const void* key, const rblink_t* link) {
    const auto* wanted = static_cast<const Slice*>(key);
    return str::compare_ascii_ci(wanted->units, wanted->length, entry_key(link), all_units);
}

// Children before their parent, so that no freed link is visited.
void free_entries(rblink_t* link) {
    if (link == nullptr) return;
    free_entries(link->child[0]);
    free_entries(link->child[1]);
    std::free(link);
}

// One expansion: its insertions, the nesting level and the steps taken so far.
struct Expansion {
    const UtMap& map;
    const UtInsertions& insertions;
    u32 depth;
    u32 steps;
};

// The output of one nesting level: units past capacity - 1 are counted, not stored.
struct TextOutput {
    char16_t* buffer;
    u32 capacity;
    u32 length;
};

u32 steps_left(const Expansion& e) {
    return e.steps < UtMap::max_expansion_steps ? UtMap::max_expansion_steps - e.steps : 0;
}

void append(TextOutput& out, const char16_t* units, u32 n) {
    if (out.capacity != 0 && out.length < out.capacity - 1)
        str::move_units(out.buffer + out.length, units, std::min(n, out.capacity - 1 - out.length));
    out.length += n;
}

// Units that a level copies from its own text, an insertion or a stored text count as steps;
// a nested result is appended without counting again, so that the result of a whole expansion
// stays within the budget.
void put(Expansion& e, TextOutput& out, const char16_t* units, u32 n) {
    n = std::min(n, steps_left(e));
    e.steps += n;
    append(out, units, n);
}

// The stored text of key, or the key itself.
Slice find(const Expansion& e, Slice key) {
    const char16_t* text = e.map.Lookup(key.units, key.length);
    return text != nullptr ? Slice{text, str::len(text)} : key;
}

void put_found(Expansion& e, TextOutput& out, Slice key) {
    const Slice text = find(e, key);
    put(e, out, text.units, text.length);
}

u32 expand(Expansion& e, char16_t* buffer, u32 capacity, Slice key, bool* plain);

void put_insertion(Expansion& e, TextOutput& out, u32 index) {
    const char16_t* item = index < e.insertions.count ? e.insertions.items[index] : nullptr;
    if (item != nullptr)
        put(e, out, item, str::len(item));
    else
        put_found(e, out, {ut_key_missing_arg, str::len(ut_key_missing_arg)});
}

// A nested text is measured, then built into a block of its size. The build starts from the
// steps the measuring started from, so both take the same path and agree on the length.
void put_reference(Expansion& e, TextOutput& out, Slice name) {
    if (e.depth >= UtMap::max_reference_depth) {
        put_found(e, out, name);
        return;
    }
    const u32 before = e.steps;
    bool plain = true;
    const u32 length = expand(e, nullptr, 0, name, &plain);
    if (plain) {
        put_found(e, out, name);
        return;
    }
    if (out.capacity == 0) {
        append(out, nullptr, length);
        return;
    }
    heap_t<char16_t> block(str::heap_buffer<char16_t>(length + 1));
    if (block == nullptr) {
        append(out, ut_error_text, str::len(ut_error_text));
        return;
    }
    const u32 after = e.steps;
    e.steps = before;
    expand(e, block.get(), length + 1, name, &plain);
    e.steps = after;
    append(out, block.get(), length);
}

u32 expand(Expansion& e, char16_t* buffer, u32 capacity, Slice key, bool* plain) {
    ++e.depth;
    const Slice text = find(e, key);
    TextOutput out{buffer, buffer != nullptr ? capacity : 0, 0};
    u32 i = 0;
    while (i < text.length && steps_left(e) != 0) {
        const char16_t unit = text.units[i++];
        ++e.steps;
        if (unit != u'%') {
            put(e, out, &unit, 1);
            continue;
        }
        *plain = false;
        // A '%' that ends the text contributes nothing.
        if (i == text.length) break;
        const char16_t c = text.units[i++];
        if (c >= u'1' && c <= u'9') {
            put_insertion(e, out, u32(c - u'1'));
        } else if (c == u'(') {
            const u32 start = i;
            while (i < text.length && text.units[i] != u')') ++i;
            const Slice name{text.units + start, i - start};
            if (i < text.length) ++i;
            e.steps += std::min(i - start, steps_left(e));
            put_reference(e, out, name);
        } else {
            put(e, out, &c, 1);
        }
    }
    if (out.capacity != 0) out.buffer[std::min(out.length, out.capacity - 1)] = 0;
    --e.depth;
    return out.length;
}

}  // namespace

UtMap::~UtMap() { free_entries(table_); }

void UtMap::out(const char16_t* text) { UtOutWriteText(sink_, text); }

void UtMap::err(const char16_t* text) {
    ++error_count_;
    UtOutWriteText(sink_, text);
}

void UtMap::Insert(const char16_t* key, const char16_t* text) {
    key = str::or_empty(key);
    text = str::or_empty(text);
    if (test_mode_ == 0) {
        Store(key, text);
        return;
    }
    kv_heap_ma_c heap;
    heap_t<char16_t> marked(format_alloc(heap, u"(%s) %s", key, text));
    if (marked == nullptr) return;
    Store(key, marked.get());
}

void UtMap::Store(const char16_t* key, const char16_t* text) {
    const u32 key_length = str::len(key);
    const u32 text_length = str::len(text);
    const u64 bytes = sizeof(rblink_t) + (u64(key_length) + text_length + 2) * sizeof(char16_t);
    if (bytes > 0xFFFFFFFFu) return;
    kv_heap_ma_c heap;
    auto* link = static_cast<rblink_t*>(heap.alloc(u32(bytes)));
    if (link == nullptr) return;
    char16_t* units = entry_key(link);
    str::move_units(units, key, key_length);
    str::move_units(units + key_length + 1, text, text_length);
    const Slice wanted{key, key_length};
    rblink_t* pred = nullptr;
    rblink_t* old = rb_find_pos(table_, compare_key, &wanted, &pred);
    rb_insert_after(&table_, pred, link);
    if (old == nullptr) return;
    rb_remove(&table_, old);
    std::free(old);
}

const char16_t* UtMap::Lookup(const char16_t* key, u32 length) const {
    const Slice wanted{key, length};
    const rblink_t* link = rb_find(table_, compare_key, &wanted);
    return link != nullptr ? entry_text(link) : nullptr;
}

const char16_t* UtMap::Find(const char16_t* key) const {
    const char16_t* text = Lookup(key, str::len(key));
    return text != nullptr ? text : str::or_empty(key);
}

u32 UtMap::Expand(char16_t* buffer, u32 capacity, const char16_t* key,
                  const UtInsertions& insertions, bool* plain) const {
    Expansion e{*this, insertions, 0, 0};
    *plain = true;
    return expand(e, buffer, capacity, {key, str::len(key)}, plain);
}

i32 UtMap::RunScript(UtOut* sink, const char16_t* language, const char16_t* script, u32 length) {
    UtOut* const previous = sink_;
    sink_ = sink;
    error_count_ = 0;
    if (scf_parser_i* parser = ScfNewParser(this, nullptr)) {
        parser->set_var(u"langid", str::or_empty(language));
        parser->add_key(u"text", &text_command_);
        parser->run_text(script, length);
        parser->release();
    }
    const i32 errors = error_count_;
    sink_ = previous;
    return errors;
}

void UtMap::ScfTextKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, all_units)) return;
    const u32 n = parser.arg_count();
    // A key or text that memory could not hold (null for a word that is not empty) stores
    // nothing: the text in place stays, instead of an empty one or one under an empty key.
    ScfParserImp& p = scf_imp(parser);
    const char16_t* key = p.arg(1);
    if (key == nullptr && p.arg_len(1) != 0) return;
    if (n <= 3) {
        const char16_t* text = n == 3 ? p.arg(2) : u"";
        if (text == nullptr && p.arg_len(2) != 0) return;
        map_.Insert(key, text);
        return;
    }
    ScfArg joined{};
    for (u32 i = 2; i < n; ++i) {
        if (i > 2) p.word_append(joined, u" ", 1);
        p.word_append(joined, p.arg_raw(i), p.arg_len(i));
    }
    const char16_t* text = p.word_text(joined);
    if (text != nullptr || joined.length == 0) map_.Insert(key, text);
    p.word_free(joined);
}
