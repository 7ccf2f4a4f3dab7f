#include "process/child_environment.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_alloc.h"

namespace {

std::u16string listing(const ChildEnvironment& env) {
    std::u16string all;
    for (u32 i = 0; i < env.count; ++i) all += std::u16string(env.entries[i]) + u";";
    EXPECT_EQ(env.entries[env.count], nullptr);
    return all;
}

TEST(ChildEnvironment, SortedByNameIgnoringAsciiCaseOneEntryPerName) {
    TestAlloc pool;
    ChildEnvironment env{};
    struct {
        const char16_t* text;
        const char16_t* value;
        const char16_t* after;
    } const steps[] = {
        {u"PATH", u"y", u"PATH=y;"},
        {u"temp=C:\\t", nullptr, u"PATH=y;temp=C:\\t;"},
        {u"=C:", u"C:\\dir", u"=C:=C:\\dir;PATH=y;temp=C:\\t;"},
        {u"Path", u"x", u"=C:=C:\\dir;Path=x;temp=C:\\t;"},  // replaces PATH=y
        {u"PATHEXT", u".EXE", u"=C:=C:\\dir;Path=x;PATHEXT=.EXE;temp=C:\\t;"},
        {u"PATH", u"", u"=C:=C:\\dir;PATHEXT=.EXE;temp=C:\\t;"},  // an empty value removes
        {u"missing=", nullptr, u"=C:=C:\\dir;PATHEXT=.EXE;temp=C:\\t;"},
        {u"", u"x", u"=C:=C:\\dir;PATHEXT=.EXE;temp=C:\\t;"},
        {u"a", u"1", u"=C:=C:\\dir;a=1;PATHEXT=.EXE;temp=C:\\t;"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(child_environment_set(pool, &env, s.text, s.value));
        EXPECT_EQ(listing(env), s.after);
    }
    child_environment_clear(&env);
    EXPECT_EQ(listing(env), u"");
}

TEST(ChildEnvironment, GrowsAndReportsMemoryFailures) {
    TestAlloc pool;
    ChildEnvironment env{};
    std::u16string names[40];
    for (int i = 0; i < 40; ++i) {
        names[i] = u"V" + std::u16string(1, char16_t(u'A' + (39 - i) / 10)) +
                   std::u16string(1, char16_t(u'0' + (39 - i) % 10));
        ASSERT_TRUE(child_environment_set(pool, &env, names[i].c_str(), u"1"));
    }
    EXPECT_EQ(env.count, 40u);
    for (u32 i = 1; i < env.count; ++i)
        EXPECT_LT(std::u16string(env.entries[i - 1]), env.entries[i]);

    TestAlloc failing(0);
    ChildEnvironment empty{};
    EXPECT_FALSE(child_environment_set(failing, &empty, u"A", u"1"));
    EXPECT_EQ(empty.count, 0u);
}

}  // namespace
