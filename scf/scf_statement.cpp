// Reading and running statements. A statement is a list of words up to a line feed or ';';
// each word is built from plain units, brace groups, "$(" and "$)", variable references and
// command substitutions, and the statement runs as soon as it ends.
#include "base/str.h"
#include "scf/scf_parser.h"

namespace {

// A byte-order mark anywhere counts as a blank: scripts are often saved with one.
constexpr bool is_script_blank(u32 unit) {
    return unit == ' ' || unit == '\t' || unit == '\r' || unit == 0xFEFF;
}

constexpr bool is_plain(u32 unit) {
    return !is_script_blank(unit) && unit != '\n' && unit != ';' && unit != '{' && unit != '}' &&
           unit != '$';
}

constexpr bool is_name_unit(u32 unit) { return str::is_ascii_alnum(unit) || unit == '_'; }

// The units of a line end (line feed, or carriage return and line feed) at `at`, or 0.
u32 line_end_at(const ScfCursor& c, u32 at) {
    if (at < c.end && c.text[at] == '\n') return 1;
    if (at + 1 < c.end && c.text[at] == '\r' && c.text[at + 1] == '\n') return 2;
    return 0;
}

}  // namespace

void ScfParserImp::parse(const char16_t* text, u32 length, ScfArg* capture) {
    if (exit_flag_) return;
    if (depth_ >= max_depth) {
        errf(u"ERROR SCF: Nesting deeper than %u levels.\n", max_depth);
        set_exit(-1);
        return;
    }
    ++depth_;
    ScfFrame& frame = *scope_;
    const u32 saved_base = frame.base;
    ScfArg* const saved_capture = frame.capture;
    frame.base = frame.word_count;
    if (capture != nullptr) frame.capture = capture;
    ScfCursor c{text, str::len_n(text, length), 0};
    while (!exit_flag_ && statement(c)) continue;
    pop_words(frame, frame.base);
    frame.base = saved_base;
    frame.capture = saved_capture;
    --depth_;
}

// Reads and runs one statement; false at the end of the text or when the exit flag is set.
bool ScfParserImp::statement(ScfCursor& c) {
    const char16_t* t = c.text;
    while (c.pos < c.end && (is_script_blank(t[c.pos]) || t[c.pos] == '\n')) ++c.pos;
    if (c.pos >= c.end) return false;
    if (t[c.pos] == '#') {
        const char16_t* line_feed = str::find_cp(t + c.pos, c.end - c.pos, u'\n');
        c.pos = line_feed != nullptr ? u32(line_feed - t) + 1 : c.end;
        return true;
    }
    ScfFrame& frame = *scope_;
    for (;;) {
        skip_separators(c);
        if (c.pos >= c.end) break;
        if (t[c.pos] == '\n' || t[c.pos] == ';') {
            ++c.pos;
            break;
        }
        ScfArg word{};
        read_word(c, word);
        if (exit_flag_) {
            word_free(word);
            return false;
        }
        if (!push_word(frame, word)) word_free(word);
    }
    execute();
    pop_words(frame, frame.base);
    return true;
}

// Blanks, and '$' before a blank or a line end, which continues the statement.
void ScfParserImp::skip_separators(ScfCursor& c) {
    while (c.pos < c.end) {
        const char16_t unit = c.text[c.pos];
        if (is_script_blank(unit)) {
            ++c.pos;
        } else if (unit != '$') {
            return;
        } else if (const u32 n = line_end_at(c, c.pos + 1)) {
            c.pos += 1 + n;
        } else if (c.pos + 1 < c.end && is_script_blank(c.text[c.pos + 1])) {
            c.pos += 2;
        } else {
            return;
        }
    }
}

void ScfParserImp::read_word(ScfCursor& c, ScfArg& word) {
    while (c.pos < c.end) {
        const u32 start = c.pos;
        while (c.pos < c.end && is_plain(c.text[c.pos])) ++c.pos;
        word_add_slice(word, c.text + start, c.pos - start);
        if (c.pos >= c.end) return;
        const char16_t unit = c.text[c.pos];
        if (unit == '{') {
            read_group(c, c.pos + 1, word, false);
        } else if (unit == '}') {
            fail(u"ERROR SCF: Unmatched close brace.\n");
        } else if (unit == '$') {
            read_dollar(c, word);
        } else {
            return;
        }
        if (exit_flag_) return;
    }
}

void ScfParserImp::read_dollar(ScfCursor& c, ScfArg& word) {
    const u32 next = c.pos + 1;
    if (const u32 n = line_end_at(c, next)) {
        c.pos = next + n;
        return;
    }
    const char16_t unit = next < c.end ? c.text[next] : 0;
    if (unit == '(' || unit == ')') {
        word_append(word, unit == '(' ? u"{" : u"}", 1);
        c.pos = next + 1;
        return;
    }
    if (unit == '{') {
        read_group(c, next + 1, word, true);
        return;
    }
    if (unit == '-' && next + 1 < c.end && c.text[next + 1] == '{') {
        if (const u32 n = line_end_at(c, next + 2)) {
            read_group(c, next + 2 + n, word, false);
            return;
        }
    }
    u32 name_end = next;
    while (name_end < c.end && is_name_unit(c.text[name_end])) ++name_end;
    append_variable(word, c.text + next, name_end - next);
    c.pos = name_end;
}

// The group whose content begins at `open` (behind its '{') runs to the matching '}'.
void ScfParserImp::read_group(ScfCursor& c, u32 open, ScfArg& word, bool substitute) {
    u32 depth = 1;
    u32 close = open;
    for (; close < c.end; ++close) {
        if (c.text[close] == '{') {
            ++depth;
        } else if (c.text[close] == '}' && --depth == 0) {
            break;
        }
    }
    if (close >= c.end) {
        fail(u"ERROR SCF: Unmatched open brace.\n");
        return;
    }
    c.pos = close + 1;
    if (substitute)
        parse(c.text + open, close - open, &word);
    else
        word_add_slice(word, c.text + open, close - open);
}

void ScfParserImp::append_variable(ScfArg& word, const char16_t* name, u32 length) {
    if (length == 0) return;
    bool is_positional;
    const ScfArg* parameter = positional(name, length, &is_positional);
    if (is_positional) {
        if (parameter != nullptr)
            word_append(word, parameter->slice != nullptr ? parameter->slice : parameter->buffer,
                        parameter->length);
        return;
    }
    const ScfVariable* variable = find_variable(name, length);
    if (variable != nullptr && variable->value != nullptr)
        word_append(word, variable->value, str::len(variable->value));
}

// Runs the statement's words as a command, then, while a command sets the continue index, the
// words from that index on as the next one.
void ScfParserImp::execute() {
    ScfFrame& frame = *scope_;
    const u32 statement_base = frame.base;
    while (!exit_flag_ && frame.base < frame.word_count) {
        run_command(frame);
        const i32 next = continue_index_;
        continue_index_ = -1;
        if (next < 0 || u64(frame.base) + u32(next) >= frame.word_count) break;
        frame.base += u32(next);
    }
    frame.base = statement_base;
}

void ScfParserImp::run_command(ScfFrame& frame) {
    const ScfArg& name = frame.words[frame.base];
    const char16_t* units = name.slice != nullptr ? name.slice : name.buffer;
    const u32 length = name.length;
    for (u32 i = command_count_; i-- > 0;) {
        if (str::compare_ascii_ci(units, length, commands_[i].name, all_units) != 0) continue;
        const u32 registered = command_count_;
        commands_[i].key->execute(*this);
        if (command_count_ > registered) command_count_ = registered;
        return;
    }
    // The body stays put while it runs: only the scope that holds the variable could replace
    // it, and the body runs in a new scope.
    if (const ScfVariable* procedure = find_variable(units, length)) {
        const i32 result = run_text(procedure->value, all_units);
        if (result != 0) set_exit(result);
        return;
    }
    errf(u"ERROR SCF: Unknown command \"%s\".\n", arg(0));
    set_exit(-1);
}
