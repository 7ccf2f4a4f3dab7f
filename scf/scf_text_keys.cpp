// len, the comparisons and wildcard matches of texts, and the ASCII case mappings.
#include "base/str.h"
#include "scf/scf_commands.h"

namespace {

using compare_fn = int (*)(const char16_t* a, u32 amax, const char16_t* b, u32 bmax);
using map_fn = u32 (*)(u32 unit);

// Writes the answer for words 1 and 2 in decimal: -1, 0 or 1 from the comparisons, 1 or 0 from
// the wildcard matches.
void write_compare(scf_parser_i& parser, compare_fn compare) {
    if (!parser.check_args(3, 3)) return;
    parser.outf(
        u"%i", compare(parser.arg_raw(1), parser.arg_len(1), parser.arg_raw(2), parser.arg_len(2)));
}

// The first `mapped` units of word 1 through `map`, one unit at a time, then the rest as it is.
void write_mapped(scf_parser_i& parser, map_fn map, u32 mapped) {
    if (!parser.check_args(2, 2)) return;
    const char16_t* text = parser.arg_raw(1);
    const u32 n = parser.arg_len(1);
    u32 i = 0;
    for (; i < n && i < mapped; ++i) {
        const char16_t unit = char16_t(map(text[i]));
        parser.out_n(&unit, 1);
    }
    if (i < n) parser.out_n(text + i, n - i);
}

}  // namespace

void ScfLenKey::execute(scf_parser_i& parser) {
    if (!parser.check_args(2, 2)) return;
    parser.outf(u"%u", parser.arg_len(1));
}

void ScfCmpKey::execute(scf_parser_i& parser) { write_compare(parser, str::compare); }
void ScfAsciiCmpiKey::execute(scf_parser_i& parser) {
    write_compare(parser, str::compare_ascii_ci);
}
void ScfGlobKey::execute(scf_parser_i& parser) { write_compare(parser, str::glob_match); }
void ScfAsciiGlobiKey::execute(scf_parser_i& parser) {
    write_compare(parser, str::glob_match_ascii_ci);
}

void ScfAsciiUpperKey::execute(scf_parser_i& parser) {
    write_mapped(parser, str::ascii_upper, all_units);
}
void ScfAsciiLowerKey::execute(scf_parser_i& parser) {
    write_mapped(parser, str::ascii_lower, all_units);
}
void ScfAsciiUpper1Key::execute(scf_parser_i& parser) { write_mapped(parser, str::ascii_upper, 1); }
void ScfAsciiLower1Key::execute(scf_parser_i& parser) { write_mapped(parser, str::ascii_lower, 1); }
