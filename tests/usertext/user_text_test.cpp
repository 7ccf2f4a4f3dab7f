#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_alloc.h"
#include "tests/usertext/set_env.h"
#include "tests/usertext/ut_test.h"
#include "usertext/locale_settings.h"
#include "usertext/ut_map.h"

namespace {

// What the table holds when the unnumbered static initialisers of the program run: by then the
// start-up steps have registered the defaults and copied the regional settings.
struct StartState {
    // A restart leaves the table without the regional settings, so the start-up contents must be
    // copied before any test runs. The copies are std::string because the pool, and any text
    // expanded into it, ends with this constructor.
    StartState() {
        kv_mp_c pool;
        skip = narrow(UserTextGet(pool, ut_key_verify_skip_button));
        decimal = narrow(UserTextGet(pool, ut_key_locale_decimal));
    }
    std::string skip;
    std::string decimal;
} start_state;

TEST(StaticInitialisation, RegistersDefaultsAndRegionalSettings) {
    EXPECT_EQ(start_state.skip, "Skip");
    // The "." matches the registered default, which is what remains in the buffer if the query
    // fails without writing to it.
    char16_t decimal[locale_value_units] = u".";
    LocaleUserQuery().Text(locale_info::decimal, decimal, locale_value_units);
    // Cuts the separator to its first unit, which is all that the table is expected to hold.
    decimal[1] = 0;
    EXPECT_EQ(start_state.decimal, narrow(decimal));
}

struct DefaultText {
    const char16_t* key;
    const char* text;
};

// These are the texts before any regional setting is copied over them, which is why the locale
// entries can be compared with fixed values on every machine.
constexpr DefaultText default_texts[] = {
    {ut_key_error_embedded_command_failed, "ERROR: %2 Unable to execute command \"%1\"."},
    {ut_key_error_administrator_required, "This program must be run by an administrator.\n"},
    {ut_key_error_corrupt_title, "Media Corrupt or Incomplete"},
    {ut_key_error_corrupt_or_incomplete_media,
     "The file \"%1\" is incomplete, corrupt, or missing additional part files.\n"},
    {ut_key_error_extracting_title, "Extraction Failed"},
    {ut_key_error_extracting_media,
     "Unable to extract contents of \"%1\" to \"%2\".\nCheck permissions and available free "
     "space.\n"},
    {ut_key_verify_title, "Verifying Media"},
    {ut_key_verify_elapsed_time, "Elapsed time:"},
    {ut_key_verify_skip_button, "Skip"},
    {ut_key_locale_neg_format, "-%1"},
    {ut_key_locale_thous_sep, ","},
    {ut_key_locale_thous_grouping, "3;0"},
    {ut_key_locale_decimal, "."},
    {ut_key_locale_time_sep, ":"},
};

TEST_F(UserTextTable, DefaultsAreRegistered) {
    kv_mp_c pool;
    for (const DefaultText& d : default_texts) {
        // Insertions of "%1" and "%2" give back the text as it is stored.
        EXPECT_EQ(narrow(UserTextGet2(pool, d.key, u"%1", u"%2")), d.text) << narrow(d.key);
    }
}

// A key, the insertions of its look-up (count, then up to two), and the expected text.
struct ExpandCase {
    const char16_t* key;
    // Selects the look-up function in get(); first and second are passed on only as far as this
    // count reaches.
    u32 count;
    const char16_t* first;
    const char16_t* second;
    const char* expected;
};

// Besides single forms such as a doubled or trailing percent sign, the table holds a text that
// refers to itself, a pair that refer to each other and a chain from k1 to k8, which together
// exercise the depth limit. The reference to K3 is in capitals to show that keys inside references
// ignore case too.
const char16_t* const stored_texts[][2] = {
    {u"self", u"x%(self)"},
    {u"pct", u"a%%b"},
    {u"q", u"a%qb"},
    {u"trail", u"ab%"},
    {u"args", u"<%1|%2>"},
    {u"nine", u"%9"},
    {u"zero", u"%0"},
    {u"k1", u"1%(k2)"},
    {u"k2", u"2%(K3)"},
    {u"k3", u"3%(k4)"},
    {u"k4", u"4%(k5)"},
    {u"k5", u"5%(k6)"},
    {u"k6", u"6%(k7)"},
    {u"k7", u"7%(k8)"},
    {u"k8", u"8"},
    {u"ping", u"x%(pong)"},
    {u"pong", u"y%(ping)"},
    {u"unknown", u"<%(nokey)>"},
    {u"open", u"<%(pct"},
    {u"empty_ref", u"<%()>"},
    {u"nested_arg", u"[%(arg_text)]"},
    {u"arg_text", u"%1"},
    {u"plain_ref", u"<%(verify_title)>"},
};

// The text looked up adds its own output before the six expanded levels: self gives one x plus six
// more, then the literal %(self). In the same way k1 gives the digits 1 to 7 and leaves %(k8)
// unexpanded, although k8 holds no further reference. %9 is an insertion that was not given and
// becomes missing_arg, while %0 is no insertion and gives the plain character 0.
constexpr ExpandCase expand_cases[] = {
    // Six levels are expanded; the seventh reference is copied as it stands.
    {u"self", 0, nullptr, nullptr, "xxxxxxx%(self)"},
    {u"k1", 0, nullptr, nullptr, "1234567%(k8)"},
    {u"ping", 0, nullptr, nullptr, "xyxyxyx%(pong)"},
    {u"pct", 0, nullptr, nullptr, "a%b"},
    {u"PCT", 0, nullptr, nullptr, "a%b"},
    {u"q", 0, nullptr, nullptr, "aqb"},
    {u"trail", 0, nullptr, nullptr, "ab"},
    {u"zero", 0, nullptr, nullptr, "0"},
    {u"args", 0, nullptr, nullptr, "<missing_arg|missing_arg>"},
    {u"args", 1, u"one", nullptr, "<one|missing_arg>"},
    {u"args", 2, u"one", u"two", "<one|two>"},
    {u"args", 2, nullptr, u"two", "<missing_arg|two>"},
    // Insertions are copied, not expanded.
    {u"args", 2, u"%1", u"%(pct)", "<%1|%(pct)>"},
    {u"nine", 2, u"one", u"two", "missing_arg"},
    // A reference to a key without text gives the key; an open one runs to the end.
    {u"unknown", 0, nullptr, nullptr, "<nokey>"},
    {u"open", 0, nullptr, nullptr, "<a%b"},
    {u"empty_ref", 0, nullptr, nullptr, "<>"},
    {u"nested_arg", 1, u"v", nullptr, "[v]"},
    {u"plain_ref", 0, nullptr, nullptr, "<Verifying Media>"},
    {u"never_set", 0, nullptr, nullptr, "never_set"},
    {ut_key_error_extracting_media, 2, u"C:\\a.exe", u"C:\\tmp",
     "Unable to extract contents of \"C:\\a.exe\" to \"C:\\tmp\".\nCheck permissions and "
     "available free space.\n"},
    {ut_key_error_embedded_command_failed, 1, u"setup.exe", nullptr,
     "ERROR: missing_arg Unable to execute command \"setup.exe\"."},
};

class Expand : public testing::TestWithParam<ExpandCase> {
protected:
    void SetUp() override {
        UserTextTestRestart();
        // The texts must be set after the restart, which would otherwise discard them.
        for (const auto& entry : stored_texts) UserTextSet(entry[0], entry[1]);
    }
};

const char16_t* get(malloc_i& allocator, const ExpandCase& c) {
    switch (c.count) {
        case 0:
            return UserTextGet(allocator, c.key);
        case 1:
            return UserTextGet1(allocator, c.key, c.first);
        default:
            return UserTextGet2(allocator, c.key, c.first, c.second);
    }
}

TEST_P(Expand, GivesText) {
    kv_mp_c pool;
    // The pool has to outlive the returned pointer; narrow copies the text while the pool still
    // exists.
    EXPECT_EQ(narrow(get(pool, GetParam())), GetParam().expected);
}

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << narrow(c.key); }

INSTANTIATE_TEST_SUITE_P(Cases, Expand, testing::ValuesIn(expand_cases));

TEST_F(UserTextTable, MissingArgTextStandsInUnexpanded) {
    UserTextSet(ut_key_missing_arg, u"?%1");
    UserTextSet(u"args", u"<%1|%2>");
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet1(pool, u"args", u"a")), "<a|?%1>");
}

TEST_F(UserTextTable, SetReplacesTextOfKeyInAnyCase) {
    UserTextSet(u"Key", u"one");
    UserTextSet(u"KEY", u"two");
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, u"key")), "two");
}

// A stored text that needs no expansion is returned directly, so callers get a pointer into the
// table rather than memory from their allocator.
TEST_F(UserTextTable, TextWithoutPercentIsTheStoredOneWithoutAllocation) {
    TestAlloc allocator;
    const char16_t* first = UserTextGet(allocator, ut_key_verify_title);
    EXPECT_EQ(narrow(first), "Verifying Media");
    // Compares the addresses, not the characters: a second look-up must give the very same stored
    // text.
    EXPECT_EQ(UserTextGet(allocator, ut_key_verify_title), first);
    // An unknown key is answered with the key's own text, also without allocating. The string_view
    // makes this a comparison of contents.
    EXPECT_EQ(UserTextGet(allocator, u"no_such_key"), std::u16string_view(u"no_such_key"));
    EXPECT_EQ(allocator.calls, 0u);
}

TEST_F(UserTextTable, ShortAndLongExpansionsAllocateOnce) {
    const std::u16string long_text = std::u16string(150, u'a') + u"%1";
    UserTextSet(u"long", long_text.c_str());
    TestAlloc short_allocator;
    EXPECT_EQ(
        narrow(UserTextGet1(short_allocator, ut_key_error_corrupt_or_incomplete_media, u"x.exe")),
        "The file \"x.exe\" is incomplete, corrupt, or missing additional part files.\n");
    EXPECT_EQ(short_allocator.calls, 1u);
    TestAlloc long_allocator;
    EXPECT_EQ(narrow(UserTextGet1(long_allocator, u"long", u"bc")), std::string(150, 'a') + "bc");
    EXPECT_EQ(long_allocator.calls, 1u);
    EXPECT_EQ(long_allocator.last_size, 153 * sizeof(char16_t));
}

TEST_F(UserTextTable, FailingAllocatorGivesErrorText) {
    UserTextSet(u"long", (std::u16string(150, u'a') + u"%1").c_str());
    for (const char16_t* key : {ut_key_error_corrupt_or_incomplete_media, u"long"}) {
        // This allocator grants no request, and the look-up must still return a readable text
        // instead of null, for the short result as well as the long one.
        TestAlloc failing(0);
        EXPECT_EQ(narrow(UserTextGet1(failing, key, u"x")), "usertext_error");
    }
}

// Texts that each refer to the next one a hundred times would ask for 10^12 expansions; the
// step budget ends the look-up early, with or without output at the bottom.
TEST_F(UserTextTable, FanOutOfReferencesEnds) {
    for (const char16_t* leaf : {u"", u"xyz"}) {
        for (char level = '0'; level < '6'; ++level) {
            std::u16string text;
            for (int i = 0; i < 100; ++i)
                text += std::u16string(u"%(b") + char16_t(level + 1) + u")";
            UserTextSet((std::u16string(u"b") + char16_t(level)).c_str(), text.c_str());
        }
        UserTextSet(u"b6", leaf);
        kv_mp_c pool;
        const char16_t* result = UserTextGet(pool, u"b0");
        EXPECT_LE(str::len(result), UtMap::max_expansion_steps);
        if (*leaf != 0) {
            EXPECT_EQ(narrow(result).substr(0, 6), "xyzxyz");
        }
    }
}

// The test mode is read from the environment when the table is created.
struct TestModeCase {
    const char* value;  // null: not set
    const char* skip_text;
};

// A number other than zero switches the mode on, as do yes, on and True. An empty value, an
// unknown word and an unset variable leave it off.
constexpr TestModeCase test_mode_cases[] = {
    {"1", "(verify_skip_button) Skip"},
    {"yes", "(verify_skip_button) Skip"},
    {"True", "(verify_skip_button) Skip"},
    {"on", "(verify_skip_button) Skip"},
    {"2", "(verify_skip_button) Skip"},
    {"0", "Skip"},
    {"no", "Skip"},
    {"off", "Skip"},
    {"", "Skip"},
    {"maybe", "Skip"},
    {nullptr, "Skip"},
};

class TestModeOn : public testing::Test {
protected:
    // The variable must be set before the restart, because the new table reads it while being
    // created; in the other order the previous mode would stay in force.
    static void Start(const char* value) {
        set_env("TARVIK_USERTEXTTESTMODE", value);
        UserTextTestRestart();
    }
    // Removes the variable and rebuilds the table, so that the prefixes do not leak into tests
    // that run later in the same process.
    void TearDown() override { Start(nullptr); }
};

// Takes Start and the clean-up from TestModeOn and adds only the parameter, so the plain tests of
// that fixture need no value.
class TestMode : public TestModeOn, public testing::WithParamInterface<TestModeCase> {};

TEST_P(TestMode, PrefixesTextsWithTheirKeys) {
    Start(GetParam().value);
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_verify_skip_button)), GetParam().skip_text);
}

void PrintTo(const TestModeCase& c, std::ostream* os) { *os << (c.value ? c.value : "(unset)"); }

INSTANTIATE_TEST_SUITE_P(Values, TestMode, testing::ValuesIn(test_mode_cases));

// The key is put in front when a text is looked up, so it also appears on a text that a script
// replaced. It stands once before the whole text, and the insertion "a" gets no prefix of its own.
TEST_F(TestModeOn, AppliesToScriptTextsAndInsertions) {
    Start("1");
    const char script[] = "text verify_skip_button Weiter";
    EXPECT_EQ(UserTextAddData(nullptr, u"DEU", script, sizeof(script) - 1), 0);
    kv_mp_c pool;
    EXPECT_EQ(narrow(UserTextGet(pool, ut_key_verify_skip_button)), "(verify_skip_button) Weiter");
    EXPECT_EQ(narrow(UserTextGet1(pool, ut_key_error_corrupt_or_incomplete_media, u"a")),
              "(error_corrupt_or_incomplete_media) The file \"a\" is incomplete, corrupt, or "
              "missing additional part files.\n");
}

TEST(UserTextLanguageCache, IsReadOnce) {
    const char16_t* language = UserTextLanguage();
    ASSERT_NE(language, nullptr);
    EXPECT_GT(str::len(language), 0u);
    // Compares pointers: the second call must return the same buffer, not an equal string read
    // again.
    EXPECT_EQ(UserTextLanguage(), language);
}

}  // namespace
