// The folder image made through libisofs, read back by 7-Zip, and packed by ciso pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/base/test_folder.h"
#include "tests/tools/ciso_run.h"
#include "tools/ciso/folder_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path tree_folder = fs::u8path(KV_CISO_TREE);
constexpr u32 read_size = 0x10000;

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The whole image, read front to back as the container writer reads it.
std::string image_of(FolderImage& image) {
    u64 size = 0;
    EXPECT_EQ(image.size(&size), 0u);
    std::string bytes(size, '\0');
    for (u64 at = 0; at < size; at += read_size) {
        const u32 length = u32(std::min<u64>(read_size, size - at));
        EXPECT_EQ(image.read(at, bytes.data() + at, length), 0u) << at;
    }
    return bytes;
}

TEST(CisoFolderImage, SevenZipReadsTheTree) {
    TestFolder folder;
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(folder_image_open(tree_folder.u16string(), "TREE", &image, &problem), 0u) << problem;
    std::ofstream(folder.at("tree.iso"), std::ios::binary) << image_of(*image);
    image->destroy();

    const std::string iso = path_text(folder.at("tree.iso"));
    std::set<std::string> listed;
    const std::string listing = command_output("7z l -slt '" + iso + "'");
    for (size_t at = 0; (at = listing.find("\nPath = ", at)) != std::string::npos;) {
        at += 8;
        listed.insert(listing.substr(at, listing.find('\n', at) - at));
    }
    listed.erase(iso);  // the archive's own entry
    std::set<std::string> expected;
    for (const auto& [name, bytes] : tree_of(tree_folder))
        expected.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
    EXPECT_EQ(listed, expected) << listing;

    const fs::path out = folder.at("7z");
    command_output("7z x -y -o'" + path_text(out) + "' '" + iso + "' > /dev/null");
    EXPECT_EQ(tree_of(out), tree_of(tree_folder));
}

TEST(CisoFolderImage, RefusesToRewindAndNamesProblems) {
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(folder_image_open(tree_folder.u16string(), "TREE", &image, &problem), 0u);
    u8 sector[2048];
    EXPECT_EQ(image->read(2048, sector, sizeof sector), err::invalid_parameter);
    EXPECT_EQ(image->read(0, sector, sizeof sector), 0u);
    EXPECT_EQ(image->read(0, sector, sizeof sector), err::invalid_parameter);
    image->destroy();  // before the end: the library's writer is cancelled

    TestFolder folder;
    EXPECT_NE(folder_image_open(folder.wide("missing"), "X", &image, &problem), 0u);
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(problem.empty());
}

TEST(CisoFolderImage, PackOfAFolderRoundTrips) {
    TestFolder folder;
    const std::string out = path_text(folder.at("tree.ciso"));
    const CisoResult packed = run_ciso({"pack", path_text(tree_folder), "-o", out, "-q"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const CisoResult info = run_ciso({"info", out});
    EXPECT_NE(info.out.find("  volume02  Joliet        \"tree\""), std::string::npos) << info.out;
    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    EXPECT_EQ(tree_of(folder.at("x")), tree_of(tree_folder));

    const std::string labelled = path_text(folder.at("labelled.ciso"));
    ASSERT_EQ(run_ciso({"pack", path_text(tree_folder) + "/", "-o", labelled, "--label",
                        "Setup Disc", "-q"})
                  .code,
              0);
    EXPECT_NE(run_ciso({"info", labelled}).out.find("Joliet        \"Setup Disc\""),
              std::string::npos);
}

}  // namespace
