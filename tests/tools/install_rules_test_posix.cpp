// bundle and pack against images whose trees the launcher cannot install: made by genisoimage
// from a folder that Windows could not hold, and packed from that folder directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/base/test_folder.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tests/tools/ciso_run.h"

namespace {

namespace fs = std::filesystem;

class Uninstallable : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path tree = folder.at("tree");
        fs::create_directories(tree / "docs");
        for (const char* name :
             {"setup.exe", "README.txt", "readme.txt", "docs/CON.txt", "docs/ok.txt"})
            std::ofstream(tree / name) << name;
        fs::path deep = tree;
        for (int level = 1; level <= 50; ++level) deep /= "d" + std::to_string(level);
        fs::create_directories(deep);
        std::ofstream(deep / "lost.txt") << "lost";
        const std::vector<u8> bytes = fixture_stub({}, true).build();
        std::ofstream(folder.at("stub.exe"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string make =
            "genisoimage -quiet -J -R -joliet-long -o '" + image + "' '" + tree.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }

    // The lines every command gives before its own last one.
    std::string problems(const std::string& command, const std::string& input) const {
        std::string deep;
        for (int level = 1; level <= 50; ++level)
            deep += (level > 1 ? "/d" : "d") + std::to_string(level);
        const std::string head = "ciso: " + command + ": " + input + ": ";
        return head +
               "readme.txt: the same name as README.txt where case does not count, as on "
               "Windows\n" +
               head + deep + ": deeper than the launcher extracts (49 levels)\n" + head +
               "docs/CON.txt: a device name on Windows, which no file can have\n";
    }

    // Has to stay the first member: the paths below are initialized from it, and members are
    // initialized in the order of their declaration.
    TestFolder folder;
    const std::string image = path_text(folder.at("tree.iso"));
    const std::string stub = path_text(folder.at("stub.exe"));
    const std::string setup = path_text(folder.at("setup.exe"));
};

TEST_F(Uninstallable, BundleFailsNamingEveryPathForAnyInput) {
    const std::string container = path_text(folder.at("tree.ciso"));
    // Packing succeeds in spite of the three problems, which gives the loop a container with the
    // same tree as the image.
    ASSERT_EQ(run_ciso({"pack", image, "-o", container, "-q"}).code, 0);
    for (const std::string& input : {image, container}) {
        // --force is given and must not override the refusal.
        const CisoResult r = run_ciso(
            {"bundle", "--stub", stub, input, "-o", setup, "--run-exe", "setup.exe", "--force"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, problems("bundle", input) + "ciso: bundle: " + input +
                             ": the launcher cannot install the 3 paths above; nothing written\n");
        EXPECT_EQ(r.out, "");
        // Both inputs use the same output path, so a program left by the first would also show up
        // in the second round.
        EXPECT_FALSE(fs::exists(setup));
    }
}

// A container may serve other uses: pack writes it, and says what the launcher would not
// install.
TEST_F(Uninstallable, PackWarns) {
    const std::string container = path_text(folder.at("tree.ciso"));
    const CisoResult r = run_ciso({"pack", image, "-o", container, "-q"});
    EXPECT_EQ(r.code, 0);
    // The warnings must come even with -q, and the last line lacks the "nothing written" of bundle
    // because the container is written.
    EXPECT_EQ(r.err, problems("pack", image) + "ciso: pack: " + image +
                         ": the launcher cannot install the 3 paths above\n");
    EXPECT_EQ(run_ciso({"verify", container, "-q"}).code, 0);
}

// A folder's image exists only once it is packed: it is checked before the program takes its
// name, and nothing stays behind.
TEST_F(Uninstallable, AFolderIsCheckedInTheProgramWritten) {
    // Without readme.txt the clash of names is gone, which leaves two problems: the folder d50 and
    // docs/CON.txt.
    fs::remove(folder.at("tree/readme.txt"));
    // Removed so that the listing at the end can name everything the folder may hold.
    fs::remove(folder.at("tree.iso"));
    const std::string tree = path_text(folder.at("tree"));
    const CisoResult r =
        run_ciso({"bundle", "--stub", stub, tree, "-o", setup, "--run-exe", "setup.exe", "-q"});
    EXPECT_EQ(r.code, 1);
    const std::string head = "ciso: bundle: " + tree + ": ";
    // Only single lines are looked up here, so the test does not depend on the order in which a
    // folder's problems are listed.
    EXPECT_NE(r.err.find(head + "docs/CON.txt: a device name on Windows"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(head + "the launcher cannot install the 2 paths above; nothing written\n"),
              std::string::npos)
        << r.err;
    // The exact listing catches a leftover under any name, not just a setup.exe.
    EXPECT_EQ(names_in(folder.root()), (std::vector<std::string>{"stub.exe", "tree"}));
}

}  // namespace
