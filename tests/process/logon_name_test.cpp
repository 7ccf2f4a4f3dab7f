#include "process/logon_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/process_facts.h"
#include "tests/support/test_alloc.h"

namespace {

TEST(LogonName, SplitsDomainAndUser) {
    struct {
        const char16_t* text;
        const char16_t* domain;
        const char16_t* user;
    } const cases[] = {
        {u"CORP\\ann", u"CORP", u"ann"},
        {u"CORP/ann", u"CORP", u"ann"},
        {u"a\\b/c", u"a", u"b/c"},    // "\" wins over "/"
        {u"x/y\\z", u"x/y", u"z"},    // also when "/" comes first
        {u"a\\b\\c", u"a", u"b\\c"},  // the first separator splits
        {u"ann@corp.example", u"corp.example", u"ann"},
        {u"CORP\\ann@x", u"CORP", u"ann@x"},  // "\" wins over "@"
        {u"@corp", u"corp", u""},
        {u"CORP\\", u"CORP", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        TestAlloc allocator;
        LogonName name;
        ASSERT_TRUE(logon_name_split(allocator, c.text, &name));
        EXPECT_EQ(std::u16string(name.domain), c.domain);
        EXPECT_EQ(std::u16string(name.user), c.user);
    }
}

TEST(LogonName, APlainUserBelongsToThisComputer) {
    TestAlloc allocator;
    LogonName name;
    ASSERT_TRUE(logon_name_split(allocator, u"ann", &name));
    EXPECT_EQ(std::u16string(name.domain), computer_name());
    EXPECT_EQ(std::u16string(name.user), u"ann");
}

TEST(LogonName, ReportsMemoryFailures) {
    for (const char16_t* text : {u"CORP\\ann", u"ann"}) {
        for (u32 fail_after : {0u, 1u}) {
            TestAlloc failing(fail_after);
            LogonName name;
            EXPECT_FALSE(logon_name_split(failing, text, &name));
        }
    }
}

}  // namespace
