// The interpreter of the script language. It executes as it reads: every statement runs as soon
// as it ends, and command substitutions run while their word is being built.
//
// Memory: words, variables and arrays come from the parser's memory one block each and are given
// back one by one; an allocation that fails drops the append, word or variable it was for and
// the script goes on.
#pragma once

#include "base/pool.h"
#include "base/types.h"
#include "scf/scf_interfaces.h"

// Where a parser's blocks come from (zero-filled, as every malloc_i gives them) and how each one
// goes back. ScfNewParser uses the heap with free().
struct ScfMemory {
    malloc_i* blocks;
    void (*release)(void* block);
};

// A word of a command. A word that is one uninterrupted piece of the script is a slice of the
// script text; it is copied into the word's own buffer only when another piece is appended or a
// terminated text is asked for.
struct ScfArg {
    u32 length;
    u32 capacity;      // units of buffer
    char16_t* buffer;  // terminated while the word is not a slice
    const char16_t* slice;
};

// A scope: the words of the statements being built and run in it, and the variables created
// since it began (those from variable_base on).
struct ScfFrame {
    ScfFrame* link;  // the enclosing scope
    u32 variable_base;
    u32 base;  // the first word of the command being built or run
    ScfArg* words;
    u32 word_count;
    u32 word_capacity;
    ScfArg* capture;  // receives out() output, or null
};

struct ScfVariable {
    char16_t* name;
    char16_t* value;  // null reads as nothing
};

struct ScfCommand {
    const char16_t* name;
    scf_key_i* key;
};

// Where the reader is in a script text.
struct ScfCursor {
    const char16_t* text;
    u32 end;
    u32 pos;
};

class ScfParserImp final : public scf_parser_i {
public:
    // Nested parses (substitutions, procedure calls, bodies of if, while and parse) deeper than
    // this end the script with an error instead of overflowing the machine stack. A level takes
    // about 360 bytes on the 32-bit target, so the bound costs some 72 KiB of the 1 MiB that
    // Windows gives a main thread, and no translation script comes near it.
    static constexpr u32 max_depth = 200;

    ScfParserImp(scf_parser_output_i* output, const ScfMemory& memory);
    ~ScfParserImp();
    ScfParserImp(const ScfParserImp&) = delete;
    ScfParserImp& operator=(const ScfParserImp&) = delete;

    void release() override;
    void out(const char16_t* text) override;
    void out_n(const char16_t* text, u32 n) override;
    void outf(const char16_t* format, ...) override;
    void err(const char16_t* text) override;
    void errf(const char16_t* format, ...) override;
    void add_key(const char16_t* name, scf_key_i* key) override;
    bool check_args(u32 min, u32 max) override;
    u32 arg_count() override;
    const char16_t* arg(u32 i) override;
    const char16_t* arg_raw(u32 i) override;
    u32 arg_len(u32 i) override;
    const char16_t* get_var(const char16_t* name) override;
    void set_var(const char16_t* name, const char16_t* value) override;
    void set_var_n(const char16_t* name, u32 name_length, const char16_t* value,
                   u32 value_length) override;
    void set_exit(i32 code) override;
    bool get_exit(i32* code) override;
    void parse_text(const char16_t* text, u32 length) override;
    i32 run_text(const char16_t* text, u32 length) override;

    // For the standard commands.
    u32 command_count() const { return command_count_; }
    // The words from `index` on run as the next command when the current one returns.
    void set_continue(u32 index) { continue_index_ = i32(index); }
    // Parses in the current scope with `target` receiving the output, as a substitution does.
    void parse_captured(const char16_t* text, u32 length, ScfArg& target);
    // Copies n units behind the word.
    void word_append(ScfArg& word, const char16_t* units, u32 n);
    // The word as a terminated text; null for an empty word that was never stored.
    const char16_t* word_text(ScfArg& word);
    void word_free(ScfArg& word);

private:
    // Blocks.
    void* alloc(u64 bytes);
    template <class Item>
    bool reserve(Item*& items, u32 count, u32& capacity, u32 slack);

    // Words.
    void word_add_slice(ScfArg& word, const char16_t* units, u32 n);
    bool word_reserve(ScfArg& word, u32 need);
    bool push_word(ScfFrame& frame, ScfArg& word);
    void pop_words(ScfFrame& frame, u32 to);
    ScfArg* word_at(u32 i);

    // Scopes and variables.
    ScfVariable* find_variable(const char16_t* name, u32 length);
    ScfArg* positional(const char16_t* name, u32 length, bool* is_positional);
    void drop_variables(u32 to);

    // Reading and running statements.
    void parse(const char16_t* text, u32 length, ScfArg* capture);
    bool statement(ScfCursor& c);
    void skip_separators(ScfCursor& c);
    void read_word(ScfCursor& c, ScfArg& word);
    void read_dollar(ScfCursor& c, ScfArg& word);
    void read_group(ScfCursor& c, u32 open, ScfArg& word, bool substitute);
    void append_variable(ScfArg& word, const char16_t* name, u32 length);
    void execute();
    void run_command(ScfFrame& frame);
    void fail(const char16_t* message);

    scf_parser_output_i* output_;
    ScfMemory memory_;
    ScfVariable* variables_ = nullptr;
    u32 variable_count_ = 0;
    u32 variable_capacity_ = 0;
    ScfCommand* commands_ = nullptr;
    u32 command_count_ = 0;
    u32 command_capacity_ = 0;
    ScfFrame base_scope_{};
    ScfFrame* scope_ = &base_scope_;
    bool exit_flag_ = false;
    i32 exit_code_ = 0;
    i32 continue_index_ = -1;
    u32 depth_ = 0;
};

// A parser with one variable per environment entry ("name=value"; the name ends at the first
// '=' after its first unit; null or an array ended by null) and the standard commands; null
// when memory for it or its commands cannot be had.
scf_parser_i* ScfNewParser(scf_parser_output_i* output, const char16_t* const* environment);
scf_parser_i* ScfNewParser(scf_parser_output_i* output, const char16_t* const* environment,
                           const ScfMemory& memory);

// The standard commands are registered only by ScfNewParser, on a ScfParserImp, so the parser
// they are given is always one.
inline ScfParserImp& scf_imp(scf_parser_i& parser) { return static_cast<ScfParserImp&>(parser); }

template <class Item>
bool ScfParserImp::reserve(Item*& items, u32 count, u32& capacity, u32 slack) {
    if (count < capacity) return true;
    const u64 grown = u64(capacity) + capacity / 4 + slack;
    auto* bigger = static_cast<Item*>(alloc(grown * sizeof(Item)));
    if (bigger == nullptr) return false;
    for (u32 i = 0; i < count; ++i) bigger[i] = items[i];
    if (items != nullptr) memory_.release(items);
    items = bigger;
    capacity = u32(grown);
    return true;
}
