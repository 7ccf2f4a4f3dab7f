/*
 * Checks how the launcher reads its options from resources: as flags, as texts and as raw bytes.
 * The fixture installs one table of OPTION entries that its tests query by lower-case names, so
 * the lookup must ignore case. Flags go through a variable that already has a value, and texts
 * come from an allocator that can be made to fail. The last test leaves the fixture out because it
 * needs a moment with no table installed.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/options.h"
#include "tests/launcher/test_resources.h"
#include "tests/support/test_alloc.h"

namespace {

// Eleven characters and the zero make 24 bytes. A size of 22 therefore leaves the zero out, and 23
// leaves half of it, which must not count as a unit.
constexpr char16_t run_exe[] = u"zdqinst.exe";
constexpr char16_t terminator_only[] = u"";

class Options : public testing::Test {
protected:
    // Stored in upper case, as resource compilers store them.
    TestResources resources{
        option_resource(u"UPPER_TRUE", u"TRUE"),
        option_resource(u"LOWER_TRUE", u"true"),
        option_resource(u"ONE", u"1"),
        option_resource(u"LARGE", u"0x100000000"),
        option_resource(u"ZERO", u"0"),
        option_resource(u"NO", u"no"),
        option_resource(u"MAYBE", u"maybe"),
        option_resource(u"EMPTY", terminator_only),
        option_resource(u"WITH_ZERO", run_exe),
        {u"OPTION", u"WITHOUT_ZERO", run_exe, 22},
        {u"OPTION", u"ODD_SIZE", run_exe, 23},
        // Another type with the same name is no option.
        {u"LZMAFILE", u"OTHER_TYPE", u"1", 4},
    };
};

// Equal results mean that the resource decides the flag. False and true, in that order, mean that
// the flag was left as it was.
struct FlagCase {
    const char16_t* name;
    bool from_false;  // the flag afterwards when it was false before
    bool from_true;
};

TEST_F(Options, FlagsAreSetClearedOrLeftAlone) {
    // A word that is not understood, such as "maybe", clears the flag, while an absent option
    // keeps it.
    constexpr FlagCase cases[] = {
        {u"upper_true", true, true}, {u"lower_true", true, true}, {u"one", true, true},
        {u"large", true, true},  // a bit above the low 32 counts too
        {u"zero", false, false},     {u"no", false, false},       {u"maybe", false, false},
        {u"empty", false, true},     {u"absent", false, true},    {u"other_type", false, true},
        {nullptr, false, true},
    };
    for (const FlagCase& c : cases) {
        // Cases are traced by index because one of the names is null.
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        // One starting value could not tell a flag that was set from one that was left alone.
        for (const bool before : {false, true}) {
            bool flag = before;
            EXPECT_EQ(ReadOptionFlag(c.name, flag), err::success);
            EXPECT_EQ(flag, before ? c.from_true : c.from_false) << "before " << before;
        }
    }
}

struct TextCase {
    const char16_t* name;
    const char16_t* text;
};

TEST_F(Options, TextsEndAtTheirTerminatorOrTheData) {
    constexpr TextCase cases[] = {
        {u"with_zero", run_exe}, {u"without_zero", run_exe}, {u"odd_size", run_exe},
        {u"empty", u""},         {u"absent", u""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        TestAlloc allocator;
        const char16_t* text = ReadOptionText(allocator, c.name);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(Options, TextIsNullOnlyWhenTheAllocatorFails) {
    TestAlloc failing(0);
    EXPECT_EQ(ReadOptionText(failing, u"with_zero"), nullptr);
    // Even an absent option needs memory for its empty text, so a null result can stand for a
    // failed allocation alone.
    EXPECT_EQ(ReadOptionText(failing, u"absent"), nullptr);
}

TEST(Resources, NoneWithoutATableAndNoneForNullNames) {
    EXPECT_EQ(FindResourceData(u"option", u"run_exe").data, nullptr);
    TestResources resources{{u"OPTION", u"RUN_EXE", run_exe, 24},
                            {u"OPTION", u"NOTHING", run_exe, 0}};
    EXPECT_EQ(FindResourceData(u"option", u"run_exe").size, 24u);
    // The result points at the installed bytes themselves, not at a copy.
    EXPECT_EQ(FindResourceData(u"OpTiOn", u"Run_Exe").data, reinterpret_cast<const u8*>(run_exe));
    EXPECT_EQ(FindResourceData(nullptr, u"run_exe").data, nullptr);
    EXPECT_EQ(FindResourceData(u"option", nullptr).data, nullptr);
    // An empty resource counts as absent.
    EXPECT_EQ(FindResourceData(u"option", u"nothing").data, nullptr);
    EXPECT_EQ(FindResourceData(u"option", u"nothing").size, 0u);
}

}  // namespace
