#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scf/scf_run.h"
#include "tests/support/test_alloc.h"

namespace {

// The one test body for all ScriptTable rows, including those in commands_test.cpp. The checks do
// not stop at the first difference, so a failing row shows output, error text and status together.
TEST_P(ScriptTable, WritesAndExits) {
    const ScriptCase& c = GetParam();
    const ScriptResult r = run_script(widen(c.script));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

constexpr const char* close_error = "ERROR SCF: Unmatched close brace.\n";
constexpr const char* open_error = "ERROR SCF: Unmatched open brace.\n";

// "$(" and "$)" stand for braces that take no part in the matching. "$-{" drops the line end right
// behind it and keeps the later ones. A byte order mark separates words like a blank. Its literal
// is split into pieces because the a and b that follow are hexadecimal digits and would otherwise
// be read as part of the escape.
constexpr ScriptCase words_cases[] = {
    {"out a; out b", "a|b|", "", 0},
    {"out a\nout b\n", "a|b|", "", 0},
    {"out a\r\nout b\r\n", "a|b|", "", 0},
    {"out {a;b}", "a;b|", "", 0},
    {"out {a b}", "a b|", "", 0},
    {"out a{b c}d", "ab cd|", "", 0},
    {"out {a {b} c}", "a {b} c|", "", 0},
    {"out {$x ${y} # $(}", "$x ${y} # $(|", "", 0},
    {"out {}", "|", "", 0},
    {"out $(x$)", "{x}|", "", 0},
    {"out $-{\nline 1\nline 2}", "line 1\nline 2|", "", 0},
    {"out $-{\r\nx}", "x|", "", 0},
    // Without a line end behind it "$-" is an empty reference and a '-'.
    {"out $-{x}", "-x|", "", 0},
    {"out \xEF\xBB\xBF"
     "a\xEF\xBB\xBF"
     "b",
     "a b|", "", 0},
    {"out\ta  \t b", "a b|", "", 0},
    {";;\n\n ;", "", "", 0},
};
INSTANTIATE_TEST_SUITE_P(Words, ScriptTable, testing::ValuesIn(words_cases));

// A '#' starts a comment only at the beginning of a statement, so "out a # b" prints it; the
// comment then runs to the line end, past any ';'. A '$' before a line end removes that line end
// and adds no blank, so "out a$\nb" is the single word ab. In "out a $ b" the dollar leaves no
// empty word, which would show as a second blank.
constexpr ScriptCase comments_and_continuations_cases[] = {
    {"# comment\nout a", "a|", "", 0},    {"  # comment; out x\nout y", "y|", "", 0},
    {"out a; # c\nout b", "a|b|", "", 0}, {"out a # b", "a # b|", "", 0},
    {"# a\n# b\n#", "", "", 0},           {"out a $\n b", "a b|", "", 0},
    {"out a $\r\n b", "a b|", "", 0},     {"out a $ b", "a b|", "", 0},
    {"out a$\nb", "ab|", "", 0},          {"out a$\r\nb", "ab|", "", 0},
};
INSTANTIATE_TEST_SUITE_P(CommentsAndContinuations, ScriptTable,
                         testing::ValuesIn(comments_and_continuations_cases));

// Parts of a word are evaluated from left to right in the current scope: "${set y 5}$y" already
// sees the new y. Output caught by a substitution is joined without end marks. Variable names
// ignore case and end at the first character that cannot belong to one, such as the '.' in
// "$a_1."; an unset variable gives nothing. An error inside a substitution also stops the command
// around it.
constexpr ScriptCase substitutions_cases[] = {
    {"set x 1\nout ${get x}y", "1y|", "", 0},
    {"set x 1\nout $x$x", "11|", "", 0},
    {"out $", "|", "", 0},
    {"out [$nothing]", "[]|", "", 0},
    {"set a_1 x\nout $a_1.", "x.|", "", 0},
    {"set Foo 1\nout $FOO", "1|", "", 0},
    {"set x\nout [$x]", "[]|", "", 0},
    {"out ${out a; out b}c", "abc|", "", 0},
    {"out ${out ${out a}b}", "ab|", "", 0},
    {"out ${}x", "x|", "", 0},
    {"out ${err e}x", "x|", "e", 0},
    {"out ${set y 5}$y", "5|", "", 0},
    {"parse {set z 3}\nout $z", "3|", "", 0},
    {"set x 1\nout ${set x 2}$x", "2|", "", 0},
    // The value is copied into the word before the substitution replaces it.
    {"set x 1\nout $x${set x 2}", "1|", "", 0},
    {"out a${foo}b; out c", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
};
INSTANTIATE_TEST_SUITE_P(Substitutions, ScriptTable, testing::ValuesIn(substitutions_cases));

// A variable whose name is used as a command runs as a procedure, with its name in $0 and its
// arguments from $1 on. $10 is the tenth argument, not $1 and a 0, while $05 is an ordinary
// variable. Variables set inside are gone after the call, so the row with x prints 2 and then 1.
// "exit 0" ends just the procedure, but any other status ends the whole script.
constexpr ScriptCase procedures_cases[] = {
    {"set p {out $1-$0}\np hello", "hello-p|", "", 0},
    {"set p {out [$2]}\np a", "[]|", "", 0},
    {"set p {out $10}\np 1 2 3 4 5 6 7 8 9 ten", "ten|", "", 0},
    {"set 05 v\nset p {out $05}\np a b c d e", "v|", "", 0},
    {"set p {get 1}\np arg", "arg|", "", 0},
    {"set p {if 1 {out $1}}\np arg", "arg|", "", 0},
    {"out [$0$1]", "[]|", "", 0},
    {"set p {out x}\nout ${p}y", "xy|", "", 0},
    {"set x 1\nset p {set x 2; out $x}\np\nout $x", "2|1|", "", 0},
    {"set x 1\nset x 2\nout $x", "2|", "", 0},
    {"set p {exit 0; out no}\np\nout yes", "yes|", "", 0},
    {"set p {exit 3; out no}\np\nout no", "", "", 3},
    {"set p {foo}\np\nout no", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
    {"set P {out a}\np", "a|", "", 0},
    {"set p {set p {out inner}; p}\np\np", "inner|inner|", "", 0},
};
INSTANTIATE_TEST_SUITE_P(Procedures, ScriptTable, testing::ValuesIn(procedures_cases));

// A statement with an unmatched brace writes nothing, and the script does not go on after it.
// Output of statements that ran before an exit is kept.
constexpr ScriptCase errors_cases[] = {
    {"foo", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
    {"foo; out b", "", "ERROR SCF: Unknown command \"foo\".\n", -1},
    {"OUT a", "a|", "", 0},
    {"out }", "", close_error, -1},
    {"out }; out b", "", close_error, -1},
    {"out a}b", "", close_error, -1},
    {"out {a\nout b", "", open_error, -1},
    {"out ${out a\nout b", "", open_error, -1},
    {"out $-{\nx", "", open_error, -1},
    {"out a\nexit 2\nout b", "a|", "", 2},
};
INSTANTIATE_TEST_SUITE_P(Errors, ScriptTable, testing::ValuesIn(errors_cases));

// A command of the host that records what the parser tells it.
class ProbeKey final : public scf_key_i {
public:
    // Takes all raw pointers and lengths before the first call of arg(), so that they show the
    // words as they were before a terminated text was asked for. Swapping the two loops would
    // defeat the test of the slices.
    void execute(scf_parser_i& parser) override {
        count = parser.arg_count();
        texts.clear();
        raws.clear();
        lengths.clear();
        for (u32 i = 0; i < count; ++i) {
            raws.push_back(parser.arg_raw(i));
            lengths.push_back(parser.arg_len(i));
        }
        // Runs one index past the last word on purpose, to record that arg() returns null there.
        for (u32 i = 0; i <= count; ++i) {
            const char16_t* text = parser.arg(i);
            texts.push_back(text != nullptr ? std::u16string(text) : u"<null>");
        }
        out_of_range_raw = parser.arg_raw(count);
        out_of_range_len = parser.arg_len(count);
    }

    u32 count = 0;
    std::vector<std::u16string> texts;
    // After the run these are only compared with the script's address range and not read, because
    // the words behind them may be gone by then.
    std::vector<const char16_t*> raws;
    std::vector<u32> lengths;
    // This value and the 99 below differ from the expected null and 0, so the test can tell that
    // the parser really returned those.
    const char16_t* out_of_range_raw = u"unset";
    u32 out_of_range_len = 99;
};

class ParserApi : public testing::Test {
protected:
    void SetUp() override {
        parser = ScfNewParser(&output, nullptr);
        ASSERT_NE(parser, nullptr);
        parser->add_key(u"probe", &probe);
    }
    // Runs before the members are destroyed, so the parser is released while the output and the
    // command it refers to still exist.
    void TearDown() override { parser->release(); }

    i32 run(const std::u16string& script) {
        return parser->run_text(script.c_str(), u32(script.size()));
    }

    RecordingOutput output;
    scf_parser_i* parser = nullptr;
    ProbeKey probe;
};

TEST_F(ParserApi, WordsAreSlicesUntilATerminatedTextIsAskedFor) {
    const std::u16string script = u"PROBE abc a{b} {} $nothing";
    ASSERT_EQ(run(script), 0);
    ASSERT_EQ(probe.count, 5u);
    // "abc" begins at unit 6, behind the five letters of PROBE and one blank.
    const char16_t* begin = script.c_str();
    const char16_t* end = begin + script.size();
    // "abc" was handed out raw from the script itself; "a{b}" is two pieces, hence a copy.
    EXPECT_EQ(probe.raws[1], begin + 6);
    EXPECT_EQ(probe.lengths[1], 3u);
    EXPECT_TRUE(probe.raws[2] < begin || probe.raws[2] >= end);
    EXPECT_EQ(probe.lengths[2], 2u);
    // Empty words: raw units of length 0, and no terminated text.
    EXPECT_NE(probe.raws[3], nullptr);
    EXPECT_EQ(probe.lengths[3], 0u);
    EXPECT_EQ(probe.lengths[4], 0u);
    // Six entries for five words: the group {} and the unset $nothing are empty and give null, and
    // the last entry is the index past the end.
    const std::vector<std::u16string> texts = {u"PROBE",  u"abc",    u"ab",
                                               u"<null>", u"<null>", u"<null>"};
    EXPECT_EQ(probe.texts, texts);
    EXPECT_EQ(probe.out_of_range_raw, nullptr);
    EXPECT_EQ(probe.out_of_range_len, 0u);
}

TEST_F(ParserApi, EnvironmentEntriesBecomeVariables) {
    // The environment can be given only when a parser is made, so the fixture's parser is
    // replaced; TearDown releases the new one.
    parser->release();
    // A name ends at the first '=' that is not its first character: "=C:=C:\d" gives the name
    // "=C:", and "A=b=c" gives the value "b=c". An empty entry is no variable, and the null
    // pointer ends the list.
    const char16_t* environment[] = {u"HOME=/x", u"=C:=C:\\d", u"EMPTY", u"A=b=c", u"", nullptr};
    parser = ScfNewParser(&output, environment);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(std::u16string(parser->get_var(u"home")), u"/x");
    EXPECT_EQ(std::u16string(parser->get_var(u"=C:")), u"C:\\d");
    EXPECT_EQ(std::u16string(parser->get_var(u"EMPTY")), u"");
    EXPECT_EQ(std::u16string(parser->get_var(u"A")), u"b=c");
    EXPECT_EQ(parser->get_var(u"B"), nullptr);
    parser->add_key(u"probe", &probe);
}

TEST_F(ParserApi, HostVariablesAndScopes) {
    parser->set_var(u"langid", u"DEU");
    // A null value leaves the variable unset, so $none adds nothing to the output below.
    parser->set_var(u"none", nullptr);
    EXPECT_EQ(parser->get_var(u"none"), nullptr);
    // The first out still sees the host's value; the script's own langid then hides it without
    // overwriting it.
    EXPECT_EQ(run(u"out $LANGID$none; set langid x; set local 1; out $langid"), 0);
    EXPECT_EQ(output.out_text, u"DEU|x|");
    // The script's variables ended with its scope; the host's is back.
    EXPECT_EQ(std::u16string(parser->get_var(u"langid")), u"DEU");
    EXPECT_EQ(parser->get_var(u"local"), nullptr);
    // Positional parameters outside any command: none.
    EXPECT_EQ(parser->get_var(u"0"), nullptr);
    // The lengths cut both texts: the name is "ab" and the value "x".
    parser->set_var_n(u"abc", 2, u"xyz", 1);
    EXPECT_EQ(std::u16string(parser->get_var(u"ab")), u"x");
}

TEST_F(ParserApi, ParseTextKeepsTheExitStatusUntilRunTextClearsIt) {
    // Starts at 7 to show that get_exit writes 0 even when it returns false.
    i32 code = 7;
    EXPECT_FALSE(parser->get_exit(&code));
    EXPECT_EQ(code, 0);
    // Unlike run_text, this opens no scope of its own and clears no status, so the variable and
    // the 4 are still there afterwards.
    parser->parse_text(u"set kept 1; exit 4; out no", all_units);
    EXPECT_TRUE(parser->get_exit(&code));
    EXPECT_EQ(code, 4);
    EXPECT_EQ(std::u16string(parser->get_var(u"kept")), u"1");
    // Runs nothing, because a status is already set; the "no" would otherwise show up in the final
    // check.
    parser->parse_text(u"out no", all_units);
    // run_text does not run while the status is set, and then clears it.
    EXPECT_EQ(run(u"out no"), 4);
    EXPECT_FALSE(parser->get_exit(&code));
    EXPECT_EQ(run(u"out yes"), 0);
    EXPECT_EQ(output.out_text, u"yes|");
}

TEST_F(ParserApi, TextLengthAndTerminatorBoundTheScript) {
    // The first 5 units are "out a", so the second statement is not reached. With all_units the
    // text ends at its terminator, which hides "out d", and a null text counts as empty.
    EXPECT_EQ(parser->run_text(u"out a; out b", 5), 0);
    EXPECT_EQ(parser->run_text(u"out c\0out d", all_units), 0);
    EXPECT_EQ(parser->run_text(nullptr, all_units), 0);
    EXPECT_EQ(output.out_text, u"a|c|");
}

// Registers "temp" while it runs and uses it.
class RegisteringKey final : public scf_key_i {
public:
    // The nested parse_text runs while this command is still active, so it can find the newly
    // added one.
    void execute(scf_parser_i& parser) override {
        parser.add_key(u"temp", &temp);
        parser.parse_text(u"temp", all_units);
    }
    ProbeKey temp;
};

TEST_F(ParserApi, CommandsRegisteredWhileOneRunsAreRemovedAfterIt) {
    RegisteringKey registering;
    parser->add_key(u"register", &registering);
    EXPECT_EQ(run(u"register; temp"), -1);
    // This is the number of words in the call, here just the name, and not the number of calls; 0
    // would mean that temp did not run.
    EXPECT_EQ(registering.temp.count, 1u);
    EXPECT_EQ(output.err_text, u"ERROR SCF: Unknown command \"temp\".\n");
}

TEST_F(ParserApi, NewerCommandsHideOlderOnes) {
    parser->add_key(u"OUT", &probe);
    EXPECT_EQ(run(u"out a b"), 0);
    // The words are out, a and b: the added command was called, and the built-in one wrote
    // nothing.
    EXPECT_EQ(probe.count, 3u);
    EXPECT_EQ(output.out_text, u"");
}

// Writes through every output operation of the parser.
class WritingKey final : public scf_key_i {
public:
    // The second out_n is given 4 units but ends at the zero after "x". A null text still counts
    // as an empty piece for out, while err adds nothing visible.
    void execute(scf_parser_i& parser) override {
        parser.out_n(u"abcdef", 3);
        parser.out_n(u"x\0yz", 4);
        parser.outf(u"%s=%i", u"n", 5);
        parser.errf(u"[%s]", parser.arg(0));
        parser.out(nullptr);
        parser.err(nullptr);
    }
};

TEST_F(ParserApi, OutputRouting) {
    WritingKey writing;
    parser->add_key(u"write", &writing);
    EXPECT_EQ(run(u"write; out ${write}"), 0);
    // The direct call gives four pieces, the last one empty. Inside the substitution the same
    // pieces are joined to one word, which out writes as a single piece. The error text goes
    // straight to the output both times.
    EXPECT_EQ(output.out_text, u"abc|x|n=5||abcxn=5|");
    EXPECT_EQ(output.err_text, u"[write][write]");
}

TEST(ParserWithoutOutput, DropsEverything) {
    scf_parser_i* parser = ScfNewParser(nullptr, nullptr);
    ASSERT_NE(parser, nullptr);
    // The -1 comes from the unknown foo at the end, which shows that the commands before it ran
    // through without an output to write to.
    EXPECT_EQ(parser->run_text(u"out a; err b; asciiupper c; len x; foo", all_units), -1);
    parser->release();
}

// Blocks from a failing allocator; a pool holds them, so nothing is given back one by one.
void no_release(void*) {}

TEST(ParserMemory, EveryFailurePointDropsSilently) {
    const std::u16string script =
        u"set p {out $1 ${+ $2 1}}\nset v {a b}\np $v 41\n"
        u"set i 0; while {< $i 3} {set i ${+ $i 1}}\nout $i [$v] ${asciiupper x} ${len abc}";
    RecordingOutput full_output;
    TestAlloc counting;
    scf_parser_i* full = ScfNewParser(&full_output, nullptr, ScfMemory{&counting, no_release});
    ASSERT_NE(full, nullptr);
    const u32 creation = counting.calls;
    ASSERT_EQ(full->run_text(script.c_str(), u32(script.size())), 0);
    full->release();
    ASSERT_EQ(full_output.out_text, u"a b 42|3 [a b] X 3|");
    const u32 total = counting.calls;

    for (u32 budget = 0; budget <= total; ++budget) {
        SCOPED_TRACE(budget);
        TestAlloc failing(budget);
        RecordingOutput output;
        scf_parser_i* parser = ScfNewParser(&output, nullptr, ScfMemory{&failing, no_release});
        if (budget < creation) {
            EXPECT_EQ(parser, nullptr);
            continue;
        }
        ASSERT_NE(parser, nullptr);
        const i32 exit = parser->run_text(script.c_str(), u32(script.size()));
        parser->release();
        if (budget == creation) {
            // Not one word could be kept: nothing runs, nothing fails.
            EXPECT_EQ(exit, 0);
            EXPECT_EQ(output.out_text, u"");
            EXPECT_EQ(output.err_text, u"");
        }
        if (budget == total) {
            EXPECT_EQ(output.out_text, full_output.out_text);
        }
    }
}

}  // namespace
