// Scopes, variables and positional parameters. Variables are one array, the newest last; a
// scope owns those created since it began and destroys them when it ends, so an outer variable
// of the same name is shadowed, not changed.
#include "base/str.h"
#include "scf/scf_parser.h"

namespace {

constexpr u32 max_positional_digits = 3;

}  // namespace

ScfVariable* ScfParserImp::find_variable(const char16_t* name, u32 length) {
    for (u32 i = variable_count_; i-- > 0;)
        if (str::compare_ascii_ci(name, length, variables_[i].name, all_units) == 0)
            return &variables_[i];
    return nullptr;
}

// One to three digits without a leading zero (but "0" itself) name word n of the command being
// run in the enclosing scope: in a procedure, the command that called it.
ScfArg* ScfParserImp::positional(const char16_t* name, u32 length, bool* is_positional) {
    *is_positional = false;
    if (length == 0 || length > max_positional_digits || (length > 1 && name[0] == '0'))
        return nullptr;
    u32 index = 0;
    for (u32 i = 0; i < length; ++i) {
        if (!str::is_digit(name[i])) return nullptr;
        index = index * 10 + (name[i] - '0');
    }
    *is_positional = true;
    ScfFrame* caller = scope_->link;
    if (caller == nullptr || u64(caller->base) + index >= caller->word_count) return nullptr;
    return &caller->words[caller->base + index];
}

const char16_t* ScfParserImp::get_var(const char16_t* name) {
    const u32 length = str::len(name);
    bool is_positional;
    ScfArg* word = positional(name, length, &is_positional);
    if (is_positional) return word != nullptr ? word_text(*word) : nullptr;
    const ScfVariable* variable = find_variable(name, length);
    return variable != nullptr ? variable->value : nullptr;
}

void ScfParserImp::set_var(const char16_t* name, const char16_t* value) {
    set_var_n(name, str::len(name), value, str::len(value));
}

void ScfParserImp::set_var_n(const char16_t* name, u32 name_length, const char16_t* value,
                             u32 value_length) {
    u32 same = variable_count_;
    for (u32 i = variable_count_; i-- > scope_->variable_base;) {
        if (str::compare_ascii_ci(name, name_length, variables_[i].name, all_units) == 0) {
            same = i;
            break;
        }
    }
    const bool replaces = same < variable_count_;
    // Everything is copied before the old value goes: the new value may be read from it.
    char16_t* value_copy = nullptr;
    if (value != nullptr) {
        value_copy = str::dup(*memory_.blocks, value, value_length);
        if (value_copy == nullptr) return;
    }
    char16_t* name_copy =
        replaces ? variables_[same].name : str::dup(*memory_.blocks, name, name_length);
    if (name_copy == nullptr ||
        (!replaces && !reserve(variables_, variable_count_, variable_capacity_, 5))) {
        if (value_copy != nullptr) memory_.release(value_copy);
        if (!replaces && name_copy != nullptr) memory_.release(name_copy);
        return;
    }
    if (replaces) {
        if (variables_[same].value != nullptr) memory_.release(variables_[same].value);
        for (u32 i = same + 1; i < variable_count_; ++i) variables_[i - 1] = variables_[i];
        --variable_count_;
    }
    variables_[variable_count_++] = {name_copy, value_copy};
}

void ScfParserImp::drop_variables(u32 to) {
    while (variable_count_ > to) {
        ScfVariable& variable = variables_[--variable_count_];
        memory_.release(variable.name);
        if (variable.value != nullptr) memory_.release(variable.value);
    }
}

void ScfParserImp::parse_text(const char16_t* text, u32 length) { parse(text, length, nullptr); }

void ScfParserImp::parse_captured(const char16_t* text, u32 length, ScfArg& target) {
    parse(text, length, &target);
}

i32 ScfParserImp::run_text(const char16_t* text, u32 length) {
    ScfFrame frame{};
    frame.link = scope_;
    frame.variable_base = variable_count_;
    scope_ = &frame;
    parse(text, length, nullptr);
    drop_variables(frame.variable_base);
    pop_words(frame, 0);
    if (frame.words != nullptr) memory_.release(frame.words);
    scope_ = frame.link;
    const i32 result = exit_flag_ ? exit_code_ : 0;
    exit_flag_ = false;
    exit_code_ = 0;
    return result;
}
