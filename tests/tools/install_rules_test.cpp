// The names Windows cannot create, as bundle refuses them and pack warns about them.
#include "tools/ciso/install_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallRules, NamesWindowsCannotCreate) {
    // The rows also fix which rule wins where two apply. "." and ".." end in a dot, yet they must
    // get the message for names that cannot exist at all, not the one for "a.".
    const struct {
        std::string name;
        std::string problem;  // empty: Windows creates it
    } cases[] = {
        {"setup.exe", ""},
        {"naïve ñame.txt", ""},
        {".hidden", ""},
        {"CONSOLE.txt", ""},
        {"COM0", ""},
        {"LPT10.txt", ""},
        {"x.con", ""},
        {"CON", "a device name on Windows, which no file can have"},
        {"con.txt", "a device name on Windows, which no file can have"},
        {"Nul.tar.gz", "a device name on Windows, which no file can have"},
        {"aux", "a device name on Windows, which no file can have"},
        {"PRN.log", "a device name on Windows, which no file can have"},
        {"com1", "a device name on Windows, which no file can have"},
        {"LPT9.doc", "a device name on Windows, which no file can have"},
        {"a.", "ends in a dot or a space, which Windows drops"},
        {"a ", "ends in a dot or a space, which Windows drops"},
        {"a<b", "the character '<', which Windows does not allow"},
        {"a>b", "the character '>', which Windows does not allow"},
        {"a:b", "the character ':', which Windows does not allow"},
        {"a\"b", "the character '\"', which Windows does not allow"},
        {"a|b", "the character '|', which Windows does not allow"},
        {"a?b", "the character '?', which Windows does not allow"},
        {"a*b", "the character '*', which Windows does not allow"},
        {"a\\b", "the character '\\', which Windows does not allow"},
        {"tab\there", "a control character, which Windows does not allow"},
        {std::string("a\x1f", 2), "a control character, which Windows does not allow"},
        {"", "not a name Windows can create"},
        {".", "not a name Windows can create"},
        {"..", "not a name Windows can create"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every row that differs.
    for (const auto& c : cases) EXPECT_EQ(install_name_problem(c.name), c.problem) << c.name;
}

// A folder at the limit is left empty by the extraction: what lies in it does not arrive.
TEST(InstallRules, TheExtractionsDepth) { EXPECT_EQ(install_max_depth(), 49u); }

}  // namespace
