// Word records: slices of the script while a word is one piece of it, own buffers otherwise;
// the word stack of a scope; the arguments of the current command.
#include "base/str.h"
#include "scf/scf_parser.h"

namespace {

const char16_t* units_of(const ScfArg& word) {
    return word.slice != nullptr ? word.slice : word.buffer;
}

}  // namespace

// Gives the word a buffer of its own with room for need units and a terminator, hence the strict
// comparison, and ends its slice form. Growth adds half and ten: a need of 4 with no buffer
// allocates 4 + 2 + 10 = 16 units. If the allocation fails, the word is left as it was.
bool ScfParserImp::word_reserve(ScfArg& word, u32 need) {
    if (need < word.capacity) {
        if (word.slice != nullptr) str::move_units(word.buffer, word.slice, word.length);
        word.slice = nullptr;
        return true;
    }
    const u64 units = u64(need) + need / 2 + 10;
    auto* bigger = static_cast<char16_t*>(alloc(units * sizeof(char16_t)));
    if (bigger == nullptr) return false;
    // The text is copied first because it may lie in the old buffer, which is released next.
    str::move_units(bigger, units_of(word), word.length);
    if (word.buffer != nullptr) memory_.release(word.buffer);
    word.buffer = bigger;
    word.capacity = u32(units);
    word.slice = nullptr;
    return true;
}

void ScfParserImp::word_append(ScfArg& word, const char16_t* units, u32 n) {
    if (n == 0) return;
    const u64 need = u64(word.length) + n;
    // An append that would reach the 32-bit limit or finds no memory is dropped whole; the word
    // keeps its earlier text.
    if (need >= 0xFFFFFFFFu || !word_reserve(word, u32(need))) return;
    str::move_units(word.buffer + word.length, units, n);
    word.length = u32(need);
    word.buffer[word.length] = 0;
}

// The first piece is only borrowed, so the script text must outlive the word. A later piece
// extends the slice only if it starts right where the slice ends. In ab{cd} the brace lies between
// the pieces, so cd is appended to a copy.
void ScfParserImp::word_add_slice(ScfArg& word, const char16_t* units, u32 n) {
    if (n == 0) return;
    if (word.length == 0 && word.slice == nullptr) {
        word.slice = units;
        word.length = n;
    } else if (word.slice != nullptr && word.slice + word.length == units) {
        word.length += n;
    } else {
        word_append(word, units, n);
    }
}

// A slice has no terminator, so the word is turned into a terminated buffer in place, and later
// calls return that same buffer.
const char16_t* ScfParserImp::word_text(ScfArg& word) {
    if (word.slice == nullptr) return word.buffer;
    // Exactly the slice's length: most words handed out are never appended to.
    if (word.length >= word.capacity) {
        auto* exact = static_cast<char16_t*>(alloc((u64(word.length) + 1) * sizeof(char16_t)));
        // The slice is still set here, so the raw text and length stay readable.
        if (exact == nullptr) return nullptr;
        if (word.buffer != nullptr) memory_.release(word.buffer);
        word.buffer = exact;
        word.capacity = word.length + 1;
    }
    str::move_units(word.buffer, word.slice, word.length);
    word.buffer[word.length] = 0;
    word.slice = nullptr;
    return word.buffer;
}

// Only the buffer is owned; a slice is just forgotten. The reset leaves an empty record that can
// be freed again.
void ScfParserImp::word_free(ScfArg& word) {
    if (word.buffer != nullptr) memory_.release(word.buffer);
    word = ScfArg{};
}

// The record is copied as it is, so on success the stack owns the buffer and the caller must not
// free it. On false the caller still owns the word.
bool ScfParserImp::push_word(ScfFrame& frame, ScfArg& word) {
    if (!reserve(frame.words, frame.word_count, frame.word_capacity, 4)) return false;
    frame.words[frame.word_count++] = word;
    return true;
}

// The limit is an index into the whole stack, not one relative to the frame's base.
void ScfParserImp::pop_words(ScfFrame& frame, u32 to) {
    while (frame.word_count > to) word_free(frame.words[--frame.word_count]);
}

// Indexes count from the current command's first word. The 64-bit sum keeps a huge index from
// wrapping round to a valid one.
ScfArg* ScfParserImp::word_at(u32 i) {
    ScfFrame& frame = *scope_;
    return u64(frame.base) + i < frame.word_count ? &frame.words[frame.base + i] : nullptr;
}

u32 ScfParserImp::arg_count() { return scope_->word_count - scope_->base; }

const char16_t* ScfParserImp::arg(u32 i) {
    ScfArg* word = word_at(i);
    return word != nullptr ? word_text(*word) : nullptr;
}

// The result may be an unterminated slice, so it must be used together with arg_len.
const char16_t* ScfParserImp::arg_raw(u32 i) {
    const ScfArg* word = word_at(i);
    if (word == nullptr) return nullptr;
    const char16_t* units = units_of(*word);
    // An empty word may have neither slice nor buffer; the empty string keeps null for an index
    // without a word.
    return units != nullptr ? units : u"";
}

u32 ScfParserImp::arg_len(u32 i) {
    const ScfArg* word = word_at(i);
    return word != nullptr ? word->length : 0;
}
