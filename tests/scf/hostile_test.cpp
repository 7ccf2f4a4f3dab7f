// Scripts that try to break the parser: they must end with the right error or result, on a
// stack no larger than the launcher's.
#include <gtest/gtest.h>

#include <string>

#include "tests/scf/scf_run.h"
#include "tests/scf/small_stack.h"

namespace {

std::u16string repeat(const std::u16string& piece, u32 times) {
    std::u16string text;
    // Some of these texts have millions of units; reserving the whole size first avoids growing
    // the string step by step.
    text.reserve(piece.size() * times);
    for (u32 i = 0; i < times; ++i) text += piece;
    return text;
}

// The texts are strings, not literals as in ScriptCase, because most scripts are put together by
// repeat when the program starts.
struct HostileCase {
    const char* what;
    std::u16string script;
    std::u16string out;
    std::u16string err;
    i32 exit;
};

// GoogleTest calls this to print a parameter; without it a failure could dump a script of
// megabytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// Carries the case in and the results out through the single context pointer. The case is not
// copied, so it must outlive the run.
struct HostileRun {
    explicit HostileRun(const HostileCase& script) : c(&script) {}
    const HostileCase* c;
    RecordingOutput output;
    i32 exit = 0;
};

// Makes no checks itself: it leaves the output and the status in the HostileRun, and the test
// looks at them once it is back on its own stack.
void run_hostile(void* context) {
    auto* run = static_cast<HostileRun*>(context);
    scf_parser_i* parser = ScfNewParser(&run->output, nullptr);
    run->exit = parser->run_text(run->c->script.c_str(), u32(run->c->script.size()));
    parser->release();
}

class HostileScript : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileScript, EndsAsExpected) {
    HostileRun run(GetParam());
    // Without a completed run the results below would mean nothing, so the test stops here.
    ASSERT_TRUE(run_on_small_stack(run_hostile, &run));
    // Outputs can be megabytes: compare them without printing them.
    EXPECT_EQ(run.output.out_text.size(), run.c->out.size());
    EXPECT_TRUE(run.output.out_text == run.c->out);
    EXPECT_EQ(narrow(run.output.err_text), narrow(run.c->err));
    EXPECT_EQ(run.exit, run.c->exit);
}

// These strings must stay above the tables: objects at namespace scope in one file are initialized
// from top to bottom, and the tables copy them.
const std::u16string open_error = u"ERROR SCF: Unmatched open brace.\n";
const std::u16string close_error = u"ERROR SCF: Unmatched close brace.\n";
const std::u16string depth_error = u"ERROR SCF: Nesting deeper than 200 levels.\n";
// 4 * 2^20 = 4194304 units, the length that the "huge group" row expects as its output.
constexpr u32 big = 4u << 20;

// Substitutions nested `levels` deep inside the statement of the script itself.
std::u16string nested_substitutions(u32 levels) {
    // Two levels give "out ${out ${out x}}": each inner output becomes the argument of the out
    // around it, so one x is left at the end.
    return u"out " + repeat(u"${out ", levels) + u"x" + repeat(u"}", levels);
}

// Braces inside a group are plain text and do not count as nesting levels, so 100000 of them pass.
// Only the outermost pair is removed, which leaves 99999 on each side.
const HostileCase braces_cases[] = {
    {"open braces only", repeat(u"{", 100000), u"", open_error, -1},
    {"one close brace short", u"out " + repeat(u"{", 50000) + repeat(u"}", 49999), u"", open_error,
     -1},
    {"close braces only", repeat(u"}", 3), u"", close_error, -1},
    {"open substitutions only", repeat(u"${", 50000), u"", open_error, -1},
    {"deeply nested group", u"out " + repeat(u"{", 100000) + repeat(u"}", 100000),
     repeat(u"{", 99999) + repeat(u"}", 99999) + u"|", u"", 0},
};
INSTANTIATE_TEST_SUITE_P(Braces, HostileScript, testing::ValuesIn(braces_cases));

// The limit lies between 199 and 200 substitutions, which fits the script's own statement counting
// as one level of the 200. The procedures call themselves through if, parse, while and
// substitutions, because each of these ways must count toward the same limit. The error has to
// appear once, not once per level.
const HostileCase recursion_cases[] = {
    {"199 nested substitutions", nested_substitutions(199), u"x|", u"", 0},
    {"200 nested substitutions", nested_substitutions(200), u"", depth_error, -1},
    {"procedure", u"set p {p}\np", u"", depth_error, -1},
    {"procedure in if", u"set p {if 1 {p}}\np", u"", depth_error, -1},
    {"procedure in substitution", u"set p {out ${p}}\np", u"", depth_error, -1},
    {"procedure in parse", u"set p {parse {p}}\np", u"", depth_error, -1},
    {"procedure as while condition", u"set p {while {p} {}}\np", u"", depth_error, -1},
    {"procedure as while body", u"set p {while {out 1} {p}}\np", u"", depth_error, -1},
    {"two procedures", u"set a {b}; set b {a}; a; out no", u"", depth_error, -1},
    {"parse of itself", u"set s {parse $s}; parse $s", u"", depth_error, -1},
    // Else chains continue in a loop, not by recursion.
    {"long else chain", repeat(u"if 0 {} else ", 100000) + u"out x", u"x|", u"", 0},
};
INSTANTIATE_TEST_SUITE_P(Recursion, HostileScript, testing::ValuesIn(recursion_cases));

// In "huge variable" x holds 2 * 524288 = 1048576 units, and four references make 4194304. Half of
// a surrogate pair must come out unchanged, both bare and inside a group.
const HostileCase sizes_cases[] = {
    {"empty script", u"", u"", u"", 0},
    {"separators only", repeat(u";\n", 500000), u"", u"", 0},
    {"a lone dollar", u"$", u"", u"ERROR SCF: Unknown command \"\".\n", -1},
    {"huge plain word", u"out " + repeat(u"a", big), repeat(u"a", big) + u"|", u"", 0},
    {"huge group", u"len {" + repeat(u"a b ", big / 4) + u"}", u"4194304|", u"", 0},
    {"huge variable", u"set x " + repeat(u"ab", big / 8) + u"\nout $x$x$x$x",
     repeat(u"ab", big / 2) + u"|", u"", 0},
    {"many words", u"out" + repeat(u" a", 200000), repeat(u"a ", 199999) + u"a|", u"", 0},
    {"unpaired surrogates", u"out \xD800x\xDC00 {\xDFFF}", u"\xD800x\xDC00 \xDFFF|", u"", 0},
};
INSTANTIATE_TEST_SUITE_P(Sizes, HostileScript, testing::ValuesIn(sizes_cases));

TEST(HostileScript, InvalidUtf8ReadsAsOrdinaryUnits) {
    const std::string word = "\xff\xc3(\xed\xa0\x80\xf8\x88\x80\x80\x80\xc0\xaf";
    const ScriptResult r = run_script(widen("out " + word + " {" + word + "}"));
    // The expected text takes the same way through widen and narrow, so the test does not fix what
    // the invalid bytes turn into, only that the parser passes the result on unchanged.
    EXPECT_EQ(r.out, narrow(widen(word + " " + word)) + "|");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
}

}  // namespace
