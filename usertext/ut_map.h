// UtMap: the user-text table. Every user-visible text is stored under a key; keys compare without
// regard to ASCII case and occur once. A text may carry insertions %1 to %9, filled by the caller
// of a look-up, and references %(key) to other texts. The table is also the output object of the
// translation scripts it runs, whose `text` command stores texts.
//
// An entry is one heap block: its tree link, the key, then the text, both terminated.
#pragma once

#include "base/rblink.h"
#include "base/types.h"
#include "scf/scf_interfaces.h"
#include "usertext/ut_out.h"

// The key whose text stands in for an insertion the caller did not supply.
inline constexpr char16_t ut_key_missing_arg[] = u"missing_arg";
// Returned in place of a text when there is no table or no memory; never looked up.
inline constexpr char16_t ut_error_text[] = u"usertext_error";

// The insertions of a look-up: %1 is items[0]. An item may be null (then it counts as missing).
struct UtInsertions {
    const char16_t* const* items;
    u32 count;
};

class UtMap final : public scf_parser_output_i {
public:
    // References are expanded to this depth of nesting; deeper ones are copied as they stand, so
    // that a text referring to itself ends.
    static constexpr u32 max_reference_depth = 6;
    // Units one expansion may read and write, counted over all its nesting levels. The depth
    // bound alone lets a few kilobytes of texts that each refer to the next one a hundred times
    // ask for 10^12 units of work; past this budget an expansion stops where it is. Real texts
    // take a few hundred steps.
    static constexpr u32 max_expansion_steps = 1u << 18;

    // The script command `text key [word ...]`: stores the words after the key, joined by single
    // spaces, as the key's text (no words: the empty text).
    class ScfTextKey final : public scf_key_i {
    public:
        explicit ScfTextKey(UtMap& map) : map_(map) {}
        void execute(scf_parser_i& parser) override;

    private:
        UtMap& map_;
    };

    // With a nonzero test mode every stored text gets its key in front: "(key) text".
    explicit UtMap(i32 test_mode) : test_mode_(test_mode) {}
    ~UtMap();
    UtMap(const UtMap&) = delete;
    UtMap& operator=(const UtMap&) = delete;

    // Script output: to the sink of the running script; error output is also counted.
    void out(const char16_t* text) override;
    void err(const char16_t* text) override;

    // Stores text under key, replacing an older entry of the key. When memory is short the
    // insert is dropped and the older text stays.
    void Insert(const char16_t* key, const char16_t* text);
    // The stored text of key (length units of it), or null.
    const char16_t* Lookup(const char16_t* key, u32 length) const;
    // The stored text of key, or the key itself.
    const char16_t* Find(const char16_t* key) const;
    // Expands the text of key into buffer, which receives min(length, capacity - 1) units and a
    // terminator (a null buffer or capacity 0 only measures). Returns the length of the complete
    // expansion; *plain tells whether the text held no '%', so that the stored text can serve
    // unchanged.
    u32 Expand(char16_t* buffer, u32 capacity, const char16_t* key, const UtInsertions& insertions,
               bool* plain) const;
    // Runs a translation script with its output going to sink (null: discarded) and the variable
    // langid set to language. Returns the number of error outputs.
    i32 RunScript(UtOut* sink, const char16_t* language, const char16_t* script, u32 length);

private:
    void Store(const char16_t* key, const char16_t* text);

    rblink_t* table_ = nullptr;
    i32 test_mode_;
    UtOut* sink_ = nullptr;
    i32 error_count_ = 0;
    ScfTextKey text_command_{*this};
};
