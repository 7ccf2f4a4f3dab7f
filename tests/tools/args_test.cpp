/*
 * Feeds word lists to ciso_parse_args with one small option table and compares either the parsed
 * options and positionals or the exact problem text, where an empty text means success. Sizes are
 * checked apart from that, through ciso_parse_size, whose second argument lists the suffix letters
 * allowed.
 */
#include "tools/ciso/args.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tools/ciso/cli.h"

namespace {

// The last field says whether the option takes a value. level has 0 in place of a letter, so only
// --level reaches it.
constexpr CisoOption options[] = {
    {"output", 'o', true}, {"level", 0, true}, {"long", 'l', false}, {"quiet", 'q', false}};

struct Parsed {
    std::string problem;
    CisoArgs args;
};

Parsed parse(std::vector<std::u16string> words) {
    Parsed parsed;
    parsed.problem = ciso_parse_args(options, u32(std::size(options)), words.data(),
                                     u32(words.size()), &parsed.args);
    return parsed;
}

TEST(CisoArgs, FormsOfOptionsAndPositionals) {
    // -o takes the next word, a, while -ob carries b in the same word. After -- the words are
    // positional whatever they look like, so level stays 7 and quiet stays unset.
    const Parsed p = parse({u"in.iso", u"-o", u"a", u"--level=3", u"-ob", u"-l", u"--level", u"7",
                            u"--", u"-q", u"--level=9"});
    ASSERT_EQ(p.problem, "");
    EXPECT_EQ(p.args.positional, (std::vector<std::u16string>{u"in.iso", u"-q", u"--level=9"}));
    EXPECT_EQ(p.args.value("output"), u"b");  // the later one wins
    EXPECT_EQ(p.args.value("level"), u"7");
    EXPECT_TRUE(p.args.has("long"));
    EXPECT_FALSE(p.args.has("quiet"));
    EXPECT_FALSE(p.args.value("quiet"));
    // A lone "-" is an argument (a name), and an empty value is a value.
    const Parsed q = parse({u"-", u"--output="});
    ASSERT_EQ(q.problem, "");
    EXPECT_EQ(q.args.positional, (std::vector<std::u16string>{u"-"}));
    EXPECT_EQ(q.args.value("output"), u"");
}

// Short flags do not combine: in -lq the q counts as a value for -l. For --frob=1 the message
// names only the part before the equals sign.
TEST(CisoArgs, Problems) {
    const struct {
        std::vector<std::u16string> words;
        const char* problem;
    } cases[] = {
        {{u"--frobnicate"}, "unknown option '--frobnicate'"},
        {{u"--frob=1"}, "unknown option '--frob'"},
        {{u"-x"}, "unknown option '-x'"},
        {{u"-o"}, "option '-o' needs a value"},
        {{u"x", u"--level"}, "option '--level' needs a value"},
        {{u"--long=yes"}, "option '--long' takes no value"},
        {{u"-lq"}, "option '-l' takes no value"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.words).problem, c.problem) << c.problem;
}

TEST(CisoArgs, Sizes) {
    const struct {
        const char16_t* text;
        std::optional<u64> value;
    } cases[] = {
        {u"0", 0},
        {u"2048", 2048},
        {u"4M", 4u << 20},
        {u"4m", 4u << 20},
        {u"700MiB", 700ull << 20},
        {u"2K", 2048},
        {u"2KB", 2048},
        {u"1G", 1ull << 30},
        {u"18446744073709551615", ~u64(0)},
        {u"18446744073709551616", {}},  // overflow
        {u"17179869184G", {}},          // 2^64 after the shift
        {u"", {}},
        {u"K", {}},
        {u"4T", {}},  // not among the suffixes allowed here
        {u"4MX", {}},
        {u"-1", {}},
        {u" 4", {}},
    };
    // The same text can pass or fail by its allowed letters: 4G is a size with KMG but none with
    // KM, and an empty list leaves plain digits only.
    for (const auto& c : cases) EXPECT_EQ(ciso_parse_size(c.text, "KMG"), c.value) << utf8(c.text);
    EXPECT_EQ(ciso_parse_size(u"4G", "KM"), std::nullopt);
    EXPECT_EQ(ciso_parse_size(u"9", ""), 9u);
    EXPECT_EQ(ciso_parse_size(u"9K", ""), std::nullopt);
}

}  // namespace
