// A memory budget for script parsers under fuzzing. Scripts may loop without end (`while {out 1}
// {}`) or grow a variable without bound, and the language has no limit of its own: a parser that
// takes its memory from the budget finds every allocation failing once the budget's blocks or
// bytes are spent, which it survives by dropping words, so that conditions read as empty and
// loops end. The user-text table's parser takes its memory from the heap, so a translation
// script first runs on a budgeted parser with a `text` command of a table of its own; only a
// script that ends there without reaching the budget may run through the table, where it takes
// the same path.
#pragma once

#include <cstdlib>

#include "base/pool.h"
#include "base/str.h"
#include "fuzz/fuzz_input.h"
#include "scf/scf_parser.h"
#include "usertext/ut_map.h"

inline constexpr u32 budget_max_blocks = 4000;
inline constexpr u64 budget_max_live_bytes = 16u << 20;

// Blocks with a 16-byte head that keeps their size, counted against the budget.
class BudgetMemory final : public malloc_i {
public:
    void* alloc(u32 size) override {
        if (blocks_ >= budget_max_blocks || live_ + size > budget_max_live_bytes) {
            spent_ = true;
            return nullptr;
        }
        auto* block = static_cast<u64*>(std::calloc(1, size_t(size) + head_bytes));
        if (block == nullptr) return nullptr;
        block[0] = size;
        live_ += size;
        ++blocks_;
        return block + head_bytes / sizeof(u64);
    }

    void release(void* area) {
        if (area == nullptr) return;
        u64* block = static_cast<u64*>(area) - head_bytes / sizeof(u64);
        live_ -= block[0];
        std::free(block);
    }

    void reset() {
        fuzz_check(live_ == 0, "the parser gives back every block");
        blocks_ = 0;
        spent_ = false;
    }

    bool spent() const { return spent_; }

private:
    static constexpr size_t head_bytes = 16;
    u32 blocks_ = 0;
    u64 live_ = 0;
    bool spent_ = false;
};

inline BudgetMemory budget;

inline void release_to_budget(void* block) { budget.release(block); }

inline const ScfMemory budget_memory{&budget, release_to_budget};

// Whether the translation script ends within the budget, run as RunScript runs it.
inline bool ends_within_budget(const char16_t* script, const char16_t* language) {
    UtMap table(0);
    UtMap::ScfTextKey text_command(table);
    scf_parser_i* parser = ScfNewParser(&table, nullptr, budget_memory);
    if (parser == nullptr) return false;
    parser->set_var(u"langid", language);
    parser->add_key(u"text", &text_command);
    parser->run_text(script, str::len(script));
    parser->release();
    const bool ended = !budget.spent();
    budget.reset();
    return ended;
}
