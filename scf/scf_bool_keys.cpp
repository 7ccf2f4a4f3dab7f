// The comparison and logic commands, and !.
#include "base/format.h"
#include "scf/scf_commands.h"

// The shared half of the two-operand commands: it checks and reads the words, and the subclass's
// apply decides. Words are read by length because a raw word may be unterminated.
void ScfBoolKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(3, 3)) return;
    const i64 a = parse_value(parser.arg_raw(1), parser.arg_len(1), nullptr);
    const i64 b = parse_value(parser.arg_raw(2), parser.arg_len(2), nullptr);
    parser.out(apply(a, b) ? u"1" : u"0");
}

bool ScfEqKey::apply(i64 a, i64 b) const { return a == b; }
bool ScfNeqKey::apply(i64 a, i64 b) const { return a != b; }
bool ScfGtKey::apply(i64 a, i64 b) const { return a > b; }
bool ScfGteKey::apply(i64 a, i64 b) const { return a >= b; }
bool ScfLtKey::apply(i64 a, i64 b) const { return a < b; }
bool ScfLteKey::apply(i64 a, i64 b) const { return a <= b; }
// Nothing is short-circuited: both words were built, substitutions included, before the command
// ran.
bool ScfAndKey::apply(i64 a, i64 b) const { return a != 0 && b != 0; }
bool ScfOrKey::apply(i64 a, i64 b) const { return a != 0 || b != 0; }

// An unreadable word reads as 0, so its negation writes "1".
void ScfNotKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, 2)) return;
    parser.out(parse_value(parser.arg_raw(1), parser.arg_len(1), nullptr) == 0 ? u"1" : u"0");
}
