/*
 * Tables of short scripts for the built-in commands, each row with its script, expected output,
 * error text and exit status. The ScriptTable test in parser_test.cpp runs every row as a test of
 * its own, so both files belong in one test program. In the expected output a '|' ends each piece
 * written by a command, while error text has no such mark. Rows with an "ERROR SCF" text expect
 * the status -1.
 */
#include <gtest/gtest.h>

#include "tests/scf/scf_run.h"

namespace {

// The condition is a value: 1, yes and on are true, while 0, abc and an empty word are false. What
// follows the first body is checked only if the condition is false, so "if 1 {out a} else" passes
// and "if 0 {out a} else" lacks a body. An else without braces takes the remaining words as its
// command. The body shares the variables of the code around it, as the row with v shows.
constexpr ScriptCase if_cases[] = {
    {"if 1 {out a} else {out b}", "a|", "", 0},
    {"if 0 {out a} else {out b}", "b|", "", 0},
    {"if 0 {out a}", "", "", 0},
    {"if 0 {out a} else if 1 {out b} else {out c}", "b|", "", 0},
    {"if 0 {out a} else if 0 {out b} else {out c}", "c|", "", 0},
    {"if 0 {out a} ELSE if 0 {out b}", "", "", 0},
    {"if 0 {out a} else out c  d", "c d|", "", 0},
    {"if 0 {out a} els {out b}", "", "ERROR SCF: Expecting \"else\" but found \"els\".\n", -1},
    {"if 0 {out a} elsewhere {out b}", "",
     "ERROR SCF: Expecting \"else\" but found \"elsewhere\".\n", -1},
    {"if 0 {out a} else if 0 {out b} elsa {out c}; out d", "",
     "ERROR SCF: Expecting \"else\" but found \"elsa\".\n", -1},
    {"if 0 {out a} else", "", "ERROR SCF: Missing else body.\n", -1},
    {"if 1 {out a} else", "a|", "", 0},
    {"if yes {out a}", "a|", "", 0},
    {"if on {out a}", "a|", "", 0},
    {"if abc {out a}", "", "", 0},
    {"if {} {out a}", "", "", 0},
    {"if ${asciiglobi DE* deu} {out de} else {out en}", "de|", "", 0},
    {"if 1 {set v 1}\nout $v", "1|", "", 0},
    {"if 1", "", "ERROR SCF: Too few arguments specified for if command.\n", -1},
};
// The prefix becomes part of the test name, as in If/ScriptTable.WritesAndExits/0 for the first
// row. It must be unique among all tables of this suite, those in parser_test.cpp included; a row
// inserted in the middle renumbers the later ones.
INSTANTIATE_TEST_SUITE_P(If, ScriptTable, testing::ValuesIn(if_cases));

// The condition is run before each round and its output is the value tested: {< $i 3} writes 1 for
// i = 0, 1 and 2, then 0. A condition without output is false. An exit or an error in the
// condition or the body ends the script, not just the loop.
constexpr ScriptCase while_cases[] = {
    {"set i 0\nwhile {< $i 3} {out $i; set i ${+ $i 1}}", "0|1|2|", "", 0},
    {"while {} {out x}", "", "", 0},
    {"while {out 1} {exit 5}\nout no", "", "", 5},
    {"while {out 1} {foo}", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
    {"while {foo} {out x}", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
    {"set n 3; while {get n} {out $n; set n 0}", "3|", "", 0},
    // The condition is code, not a value.
    {"set n 3; while $n {out $n; set n 0}", "", "ERROR SCF: Unknown command \"3\".\n", -1},
    {"while 0", "", "ERROR SCF: Too few arguments specified for while command.\n", -1},
    {"while 0 {} {}", "", "ERROR SCF: Too many arguments specified for while command.\n", -1},
};
INSTANTIATE_TEST_SUITE_P(While, ScriptTable, testing::ValuesIn(while_cases));

// Numbers are signed 64-bit and wrap: 4294967296 squared is 2^64, which leaves 0. Division rounds
// toward zero, so -7 / 2 is -3 and the remainder is -7 + 6 = -1. The lowest number divided by -1
// would be 2^63, which does not fit, so both / and % report an overflow. The word abc counts as 0,
// also as a divisor, and yes as 1.
constexpr ScriptCase arithmetic_cases[] = {
    {"+ 0x10 1", "17|", "", 0},
    {"- 3 5", "-2|", "", 0},
    {"/ -7 2", "-3|", "", 0},
    {"% -7 2", "-1|", "", 0},
    {"% 7 -2", "1|", "", 0},
    {"* 4294967296 4294967296", "0|", "", 0},
    {"* -3 4", "-12|", "", 0},
    {"- -9223372036854775807 1", "-9223372036854775808|", "", 0},
    {"+ 9223372036854775807 1", "-9223372036854775808|", "", 0},
    {"/ -9223372036854775808 1", "-9223372036854775808|", "", 0},
    {"+ abc yes", "1|", "", 0},
    {"/ 1 0", "", "ERROR SCF: Division by zero in / command.\n", -1},
    {"% 1 abc; out no", "", "ERROR SCF: Division by zero in % command.\n", -1},
    {"/ -9223372036854775808 -1", "", "ERROR SCF: Division overflow in / command.\n", -1},
    {"% 0x8000000000000000 -1", "", "ERROR SCF: Division overflow in % command.\n", -1},
    {"+ 1", "", "ERROR SCF: Too few arguments specified for + command.\n", -1},
    {"* 1 2 3", "", "ERROR SCF: Too many arguments specified for * command.\n", -1},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, ScriptTable, testing::ValuesIn(arithmetic_cases));

// Operands are compared as signed numbers, not as text: 0x10 equals 16, and 0xFFFFFFFFFFFFFFFF is
// -1 and so not above 0. The logical commands take any value but 0 as true and write 1 or 0, so
// "|| 0 -5" gives 1.
constexpr ScriptCase comparisons_cases[] = {
    {"= 0x10 16", "1|", "", 0},
    {"> -1 0", "0|", "", 0},
    {"> 0xFFFFFFFFFFFFFFFF 0", "0|", "", 0},
    {"&& 1 yes", "1|", "", 0},
    {"&& 1 0", "0|", "", 0},
    {"|| 0 off", "0|", "", 0},
    {"|| 0 -5", "1|", "", 0},
    {"!= 1 2", "1|", "", 0},
    {"<> 1 1", "0|", "", 0},
    {">= 2 2", "1|", "", 0},
    {"< -2 -1", "1|", "", 0},
    {"<= 3 2", "0|", "", 0},
    {"! 0", "1|", "", 0},
    {"! abc", "1|", "", 0},
    {"! 2", "0|", "", 0},
    {"= 1", "", "ERROR SCF: Too few arguments specified for = command.\n", -1},
    {"! 1 2", "", "ERROR SCF: Too many arguments specified for ! command.\n", -1},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, ScriptTable, testing::ValuesIn(comparisons_cases));

// The case commands may write a word in several pieces, "H|ello|" for instance, which a
// substitution joins again to "Hello". An empty word gives no piece at all. Letters outside ASCII
// stay as they are. In "asciiglobi DE?  de" the question mark needs one more character, so there
// is no match.
constexpr ScriptCase texts_cases[] = {
    {"len {a b}", "3|", "", 0},
    {"len {}", "0|", "", 0},
    {"cmp a b", "-1|", "", 0},
    {"cmp b a", "1|", "", 0},
    {"cmp ABC abc", "-1|", "", 0},
    {"asciicmpi ABC abc", "0|", "", 0},
    {"asciicmpi ab abc", "-1|", "", 0},
    {"glob *.txt a.TXT", "0|", "", 0},
    {"glob *.txt a.txt", "1|", "", 0},
    {"asciiglobi *.txt a.TXT", "1|", "", 0},
    {"asciiglobi DE?  de", "0|", "", 0},
    {"asciiglobi a", "", "ERROR SCF: Too few arguments specified for asciiglobi command.\n", -1},
    {"asciiupper1 hello", "H|ello|", "", 0},
    {"out ${asciiupper1 hello}", "Hello|", "", 0},
    {"asciilower HeLLo", "h|e|l|l|o|", "", 0},
    {"out ${asciiupper {a-z ä}} ${asciilower1 ABC}", "A-Z ä aBC|", "", 0},
    {"asciiupper1 {}; asciilower {}", "", "", 0},
    {"ASCIIUPPER1 x", "X|", "", 0},
};
INSTANTIATE_TEST_SUITE_P(Texts, ScriptTable, testing::ValuesIn(texts_cases));

// The exit status keeps the low 32 bits: 0x100000002 becomes 2. Two empty words still get the
// blank between them, hence " |". A substitution catches what out writes but not what err writes,
// and an exit inside parse also ends the script around it.
constexpr ScriptCase basic_cases[] = {
    {"exit 2\nout a", "", "", 2},
    {"exit; out a", "", "", 0},
    {"exit -1", "", "", -1},
    {"exit 0x100000002", "", "", 2},
    {"exit 1 2", "", "ERROR SCF: Too many arguments specified for exit command.\n", -1},
    {"out", "", "", 0},
    {"out a b  c", "a b c|", "", 0},
    {"out {} {}", " |", "", 0},
    {"err a  b; err c", "", "a bc", 0},
    {"out ${err x}", "|", "x", 0},
    {"parse {out a; out b}", "a|b|", "", 0},
    {"parse {exit 3}; out no", "", "", 3},
    {"parse", "", "ERROR SCF: Too few arguments specified for parse command.\n", -1},
    {"set", "", "ERROR SCF: Too few arguments specified for set command.\n", -1},
    {"set a b c", "", "ERROR SCF: Too many arguments specified for set command.\n", -1},
    {"set a {x y}; get a; get nothing", "x y|", "", 0},
    {"get", "", "ERROR SCF: Too few arguments specified for get command.\n", -1},
};
INSTANTIATE_TEST_SUITE_P(Basic, ScriptTable, testing::ValuesIn(basic_cases));

}  // namespace
