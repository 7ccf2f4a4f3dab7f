#include <gtest/gtest.h>

#include "tests/scf/scf_run.h"

namespace {

class ParserScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(ParserScript, WritesAndExits) {
    const ScriptCase& c = GetParam();
    const ScriptResult r = run_script(widen(c.script));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

INSTANTIATE_TEST_SUITE_P(Lexical, ParserScript, testing::Values(
    ScriptCase{"out a; out b", "a|b|", "", 0},
    ScriptCase{"out {a;b}", "a;b|", "", 0},
    ScriptCase{"out {a b}", "a b|", "", 0},
    ScriptCase{"out a{b c}d", "ab cd|", "", 0}
));

}  // namespace
