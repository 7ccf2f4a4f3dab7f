// exit, out, err, parse, set and get.
#include "base/format.h"
#include "scf/scf_commands.h"
#include "scf/scf_parser.h"

namespace {

using write_fn = void (ScfParserImp::*)(const char16_t* text);

// One argument as it is; several joined by single spaces in a temporary word, as one text.
void write_words(scf_parser_i& parser, write_fn write) {
    ScfParserImp& p = scf_imp(parser);
    const u32 n = p.arg_count();
    // A command without words writes nothing and, unlike a failed check_args, leaves the exit
    // status alone.
    if (n < 2) return;
    if (n == 2) {
        (p.*write)(p.arg(1));
        return;
    }
    // Zero-initialised, this is a valid empty word; its buffer grows with the appends and belongs
    // to this function.
    ScfArg joined{};
    for (u32 i = 1; i < n; ++i) {
        if (i > 1) p.word_append(joined, u" ", 1);
        p.word_append(joined, p.arg_raw(i), p.arg_len(i));
    }
    (p.*write)(p.word_text(joined));
    // Only after the write, which reads the text from this buffer.
    p.word_free(joined);
}

}  // namespace

void ScfExitKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(1, 2)) return;
    // The value is cut to its low 32 bits below, so 4294967295 becomes -1; without a word the code
    // is 0.
    const i64 value =
        parser.arg_count() == 2 ? parse_value(parser.arg_raw(1), parser.arg_len(1), nullptr) : 0;
    parser.set_exit(i32(u32(u64(value))));
}

void ScfOutKey::execute(scf_parser_i& parser) { write_words(parser, &ScfParserImp::out); }

void ScfErrKey::execute(scf_parser_i& parser) { write_words(parser, &ScfParserImp::err); }

// The text runs in the current scope, so an exit inside it ends the enclosing script too.
void ScfParseKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, 2)) return;
    parser.parse_text(parser.arg_raw(1), parser.arg_len(1));
}

// With a name alone, arg_raw(2) is out of range and passes a null value.
void ScfSetKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, 3)) return;
    parser.set_var_n(parser.arg_raw(1), parser.arg_len(1), parser.arg_raw(2), parser.arg_len(2));
}

void ScfGetKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, 2)) return;
    // A variable that yields null writes nothing and is no error.
    if (const char16_t* value = parser.get_var(parser.arg(1))) parser.out(value);
}
