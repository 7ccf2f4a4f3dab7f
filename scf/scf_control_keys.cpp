// if with its else chains, and while.
#include "base/format.h"
#include "base/str.h"
#include "scf/scf_commands.h"
#include "scf/scf_parser.h"

namespace {

constexpr u32 else_word = 3;
constexpr u32 else_body = 4;

i64 value_of(scf_parser_i& parser, u32 i) {
    return parse_value(parser.arg_raw(i), parser.arg_len(i), nullptr);
}

}  // namespace

// if cond then [else body | else command ...]: with more than one word after "else", those
// words run as the next command when this one returns, which makes "else if" chains.
void ScfIfKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(3, all_units)) return;
    if (value_of(parser, 1) != 0) {
        parser.parse_text(parser.arg_raw(2), parser.arg_len(2));
        return;
    }
    const u32 n = parser.arg_count();
    if (n <= else_word) return;
    if (str::compare_ascii_ci(parser.arg_raw(else_word), parser.arg_len(else_word), u"else",
                              all_units) != 0) {
        parser.errf(u"ERROR SCF: Expecting \"else\" but found \"%s\".\n", parser.arg(else_word));
        parser.set_exit(-1);
    } else if (n == else_body) {
        parser.err(u"ERROR SCF: Missing else body.\n");
        parser.set_exit(-1);
    } else if (n == else_body + 1) {
        parser.parse_text(parser.arg_raw(else_body), parser.arg_len(else_body));
    } else {
        scf_imp(parser).set_continue(else_body);
    }
}

// while cond body: cond is code whose output is the value. An exit status set anywhere ends
// the loop at the next test, since a condition that cannot run writes nothing, which reads 0.
void ScfWhileKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(3, 3)) return;
    ScfParserImp& p = scf_imp(parser);
    const char16_t* condition = p.arg_raw(1);
    const u32 condition_length = p.arg_len(1);
    const char16_t* body = p.arg_raw(2);
    const u32 body_length = p.arg_len(2);
    for (;;) {
        ScfArg result{};
        p.parse_captured(condition, condition_length, result);
        const i64 value = parse_value(p.word_text(result), all_units, nullptr);
        p.word_free(result);
        if (value == 0) return;
        p.parse_text(body, body_length);
    }
}
