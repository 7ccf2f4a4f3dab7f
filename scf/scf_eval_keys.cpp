// The arithmetic commands. Sums, differences and products wrap in 64 bits (computed unsigned,
// where wrapping is defined); quotients truncate toward zero and remainders take the sign of
// the dividend.
#include <cstdint>

#include "base/format.h"
#include "scf/scf_commands.h"

namespace {

// "-" and 19 digits, and the terminator.
constexpr u32 result_units = 24;

}  // namespace

void ScfEvalKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(3, 3)) return;
    const i64 a = parse_value(parser.arg_raw(1), parser.arg_len(1), nullptr);
    const i64 b = parse_value(parser.arg_raw(2), parser.arg_len(2), nullptr);
    if (divides_ && b == 0) {
        parser.errf(u"ERROR SCF: Division by zero in %s command.\n", parser.arg(0));
        parser.set_exit(-1);
        return;
    }
    if (divides_ && b == -1 && a == INT64_MIN) {
        parser.errf(u"ERROR SCF: Division overflow in %s command.\n", parser.arg(0));
        parser.set_exit(-1);
        return;
    }
    char16_t text[result_units];
    format_value(text, result_units, u64(apply(a, b)), value_style::is_signed, 0);
    parser.out(text);
}

i64 ScfAddKey::apply(i64 a, i64 b) const { return i64(u64(a) + u64(b)); }
i64 ScfSubKey::apply(i64 a, i64 b) const { return i64(u64(a) - u64(b)); }
i64 ScfMulKey::apply(i64 a, i64 b) const { return i64(u64(a) * u64(b)); }
i64 ScfDivKey::apply(i64 a, i64 b) const { return a / b; }
i64 ScfModKey::apply(i64 a, i64 b) const { return a % b; }
