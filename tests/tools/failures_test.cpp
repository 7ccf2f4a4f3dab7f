// How the commands fail: one line on standard error naming the file, what failed and the
// error code with its meaning, the exit status, and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/base/test_folder.h"
#include "tests/tools/ciso_run.h"

namespace {

namespace fs = std::filesystem;

const std::string tree_image = KV_CISO_TREE_IMAGE;

// Wrong usage names the problem on its first line, then the usage line and the hint; a failed
// operation is that one line alone. Neither leaves an output file.
TEST(CisoFailures, UsageAndOperationErrors) {
    TestFolder folder;
    const std::string out = path_text(folder.at("out.ciso"));
    const std::string missing = path_text(folder.at("missing.iso"));
    const std::string no_folder = path_text(folder.at("no-folder/out.ciso"));
    const std::vector<std::string> pack = {"pack", tree_image, "-o", out};
    const struct {
        std::vector<std::string> extra;  // behind pack's arguments
        int code;
        std::string line;
    } cases[] = {
        {{"--frob"}, 2, "ciso: pack: unknown option '--frob'"},
        {{"--level"}, 2, "ciso: pack: option '--level' needs a value"},
        {{"--quiet=yes"}, 2, "ciso: pack: option '--quiet' takes no value"},
        {{"--block-size", "2016"},
         2,
         "ciso: pack: block size must be a multiple of 32 from 2K to 4M, not '2016'"},
        {{"--block-size", "4194336"},
         2,
         "ciso: pack: block size must be a multiple of 32 from 2K to 4M, not '4194336'"},
        {{"--block-size", "2050"},
         2,
         "ciso: pack: block size must be a multiple of 32 from 2K to 4M, not '2050'"},
        {{"--block-size", "4T"},
         2,
         "ciso: pack: block size must be a multiple of 32 from 2K to 4M, not '4T'"},
        {{"--split", "-1"}, 2, "ciso: pack: split size must be a size such as 700M, not '-1'"},
        {{"--split", "1.5G"}, 2, "ciso: pack: split size must be a size such as 700M, not '1.5G'"},
        {{"--threads", "1025"}, 2, "ciso: pack: threads must be 0 to 1024, not '1025'"},
        {{"--threads", "-1"}, 2, "ciso: pack: threads must be 0 to 1024, not '-1'"},
        {{"--level", "10"}, 2, "ciso: pack: level must be 0 to 9, not '10'"},
        {{"--level", "2K"}, 2, "ciso: pack: level must be 0 to 9, not '2K'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = pack;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CisoResult r = run_ciso(args);
        EXPECT_EQ(r.code, c.code) << c.line;
        EXPECT_EQ(r.err, c.line +
                             "\nusage: ciso pack INPUT -o OUT.ciso [options]\n"
                             "Try 'ciso pack --help'.\n");
        EXPECT_EQ(r.out, "");
    }

    const struct {
        std::vector<std::string> args;
        std::string line;
    } failures[] = {
        // the whole line, or its head
        {{"pack", missing, "-o", out},
         "ciso: pack: " + missing + ": cannot open (error 2, file not found)"},
        {{"pack", tree_image, "-o", no_folder},
         // 2 on POSIX systems, which do not tell a missing folder from a missing file; 3 on
         // Windows.
         "ciso: pack: " + no_folder + ": cannot write (error "},
        {{"bundle", "--stub", missing, tree_image, "-o", out},
         "ciso: bundle: " + missing + ": cannot read (error 2, file not found)"},
        {{"verify", missing},
         "ciso: verify: " + missing + ": cannot open (error 2, file not found)"},
        {{"extract", missing, path_text(folder.at("unpacked"))},
         "ciso: extract: " + missing + ": cannot open (error 2, file not found)"},
    };
    for (const auto& c : failures) {
        const CisoResult r = run_ciso(c.args);
        EXPECT_EQ(r.code, 1) << c.line;
        EXPECT_EQ(r.err.substr(0, c.line.size()), c.line);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{});
}

// No output replaces what the command reads: the input under any spelling or link, a part of
// it (bundle's stub: see the bundle tests). The refusal leaves every file as it was.
TEST(CisoFailures, AnOutputThatIsAnInputIsRefused) {
    TestFolder folder;
    const std::string in = path_text(folder.at("in.ciso"));
    ASSERT_EQ(run_ciso({"pack", tree_image, "-o", in, "-q", "--method", "store", "--block-size",
                        "2K", "--split", "64K"})
                  .code,
              0);
    const std::vector<std::string> before = names_in(folder.root());
    ASSERT_GE(before.size(), 3u);
    const std::string part = in + ".001";
    const std::string spelled = path_text(folder.root() / "." / "in.ciso");
    std::error_code linked;
    fs::create_hard_link(folder.at("in.ciso"), folder.at("link.ciso"), linked);
    const std::string link = path_text(folder.at("link.ciso"));
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::string role;
    } cases[] = {
        {{"pack", in, "-o", in}, in, "the input"},
        {{"pack", in, "-o", spelled}, spelled, "the input"},
        {{"pack", spelled, "-o", in}, in, "the input"},
        {{"pack", in, "-o", link}, link, "the input"},
        {{"pack", in, "-o", part}, part, "part 2 of the input"},
    };
    for (const auto& c : cases) {
        if (c.output == link && linked) continue;  // no hard links on this file system
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--force", "-q"});
        const CisoResult r = run_ciso(args);
        EXPECT_EQ(r.code, 1) << c.output;
        EXPECT_EQ(r.err, "ciso: " + c.args[0] + ": " + c.output + ": is " + c.role +
                             ", which the output would destroy; name another output\n");
    }

    // A sibling of the output that is a part of the input is found before anything is renamed.
    if (!linked) {
        fs::create_hard_link(folder.at("in.ciso.001"), folder.at("out.ciso.001"));
        const std::string out = path_text(folder.at("out.ciso"));
        const CisoResult r = run_ciso({"pack", in, "-o", out, "-q", "--method", "store",
                                       "--block-size", "2K", "--split", "64K"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "ciso: pack: " + out +
                             ".001: is part 2 of the input, which the output would destroy; "
                             "name another output\n");
        EXPECT_FALSE(fs::exists(folder.at("out.ciso")));
        fs::remove(folder.at("out.ciso.001"));
        fs::remove(folder.at("link.ciso"));
    }
    EXPECT_EQ(names_in(folder.root()), before);
    EXPECT_EQ(run_ciso({"verify", in, "-q"}).code, 0);
}

// A split size below what the image needs names that minimum, which is then enough: the last
// part holds the index of every block, so the minimum grows with the image.
TEST(CisoFailures, SplitSizeBelowItsMinimum) {
    TestFolder folder;
    const std::string out = path_text(folder.at("out.ciso"));
    const std::string head = "ciso: pack: split size must be at least ";
    std::string minimum;
    for (const std::string split : {"0", "10", "1K"}) {
        const CisoResult r = run_ciso({"pack", tree_image, "-o", out, "-q", "--block-size", "2K",
                                       "--method", "store", "--split", split});
        EXPECT_EQ(r.code, 2) << split;
        ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
        minimum = r.err.substr(head.size(), r.err.find(' ', head.size()) - head.size());
        const std::string tail =
            " for this image, whose last part holds its index, not '" + split + "'\n";
        EXPECT_NE(r.err.find(tail), std::string::npos) << r.err;
        EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{});
    }
    const u64 bytes = std::stoull(minimum);
    ASSERT_GT(bytes, 2048u);
    const CisoResult below = run_ciso({"pack", tree_image, "-o", out, "-q", "--block-size", "2K",
                                       "--method", "store", "--split", std::to_string(bytes - 1)});
    EXPECT_EQ(below.code, 2) << below.err;
    const CisoResult at = run_ciso({"pack", tree_image, "-o", out, "-q", "--block-size", "2K",
                                    "--method", "store", "--split", minimum});
    EXPECT_EQ(at.code, 0) << at.err;
    EXPECT_EQ(at.err, "");
}

// A split into more than a thousand files is written, with a warning.
TEST(CisoFailures, ThousandsOfPartsWarn) {
    TestFolder folder;
    const std::string out = path_text(folder.at("out.ciso"));
    const CisoResult r = run_ciso({"pack", tree_image, "-o", out, "-q", "--block-size", "512K",
                                   "--method", "store", "--split", "320"});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t parts = names_in(folder.root()).size();
    ASSERT_GT(parts, 1000u);
    EXPECT_EQ(r.err, "ciso: pack: " + out + ": " + std::to_string(parts) +
                         " parts, more than 1000 files to ship together (a larger --split makes "
                         "fewer)\n");
}

// Output that does not arrive fails the command, whichever it is, after its own output.
TEST(CisoFailures, AFailedWriteOfTheOutputFails) {
    TestFolder folder;
    const std::string out = path_text(folder.at("out.ciso"));
    ASSERT_EQ(run_ciso({"pack", tree_image, "-o", out, "-q"}).code, 0);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string prefix;
    } cases[] = {
        {{"info", out}, 1, "ciso: info: "},
        {{"list", "-l", out}, 1, "ciso: list: "},
        {{"verify", out}, 1, "ciso: verify: "},
        {{"pack", tree_image, "-o", path_text(folder.at("again.ciso"))}, 1, "ciso: pack: "},
        {{"--version"}, 1, "ciso: "},
        {{"list", "--help"}, 1, "ciso: list: "},
        // A failure stays the failure it was.
        {{"info", path_text(folder.at("absent"))}, 1, ""},
        {{"info"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> wide{u"ciso"};
        for (const std::string& arg : c.args) wide.push_back(utf16(arg));
        CapturedConsole console;
        console.out_error = err::disk_full;
        EXPECT_EQ(ciso_main(console, wide.data(), u32(wide.size())), c.code) << c.args[0];
        const std::string line = "standard output: cannot write (error 112, disk full)\n";
        const bool reported = console.err.find(c.prefix + line) != std::string::npos;
        EXPECT_EQ(reported, !c.prefix.empty()) << console.err;
    }
}

// A split container packed with small stored blocks, so that its parts hold distinct ranges
// of the tree image: the directories lie in the first parts, guide.txt (sectors 47 to 56 of
// genisoimage's layout) in the fourth.
class SplitContainer : public ::testing::Test {
protected:
    static CisoResult pack_split(const std::string& out) {
        return run_ciso({"pack", tree_image, "-o", out, "--method", "store", "--block-size", "2K",
                         "--split", "32K", "-q"});
    }
    void SetUp() override {
        const CisoResult packed = pack_split(file);
        ASSERT_EQ(packed.code, 0) << packed.err;
        parts = u32(names_in(folder.root()).size());
        ASSERT_GE(parts, 5u);
    }
    std::string part(u32 index) const {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03u", index);
        return file + suffix;
    }
    std::string count() const { return std::to_string(parts); }

    TestFolder folder;
    const std::string file = path_text(folder.at("split.ciso"));
    u32 parts = 0;
};

TEST_F(SplitContainer, AMiddlePartMissing) {
    fs::remove(fs::u8path(part(3)));
    const std::string missing = "part 4 of " + count() + " (" + part(3) + ") is missing";

    const CisoResult verified = run_ciso({"verify", file});
    EXPECT_EQ(verified.code, 1);
    EXPECT_EQ(verified.err,
              "ciso: verify: " + file + ": " + missing + " (error 38, end of data) at block 47\n");

    // Into a new folder, which goes again, and into an empty one, which stays empty.
    const std::string target = path_text(folder.at("unpacked"));
    const CisoResult extracted = run_ciso({"extract", file, target});
    EXPECT_EQ(extracted.code, 1);
    EXPECT_EQ(extracted.out, "");
    EXPECT_EQ(extracted.err, "ciso: extract: " + file + ": " + missing +
                                 " (error 38, end of data), nothing extracted\n");
    EXPECT_FALSE(fs::exists(folder.at("unpacked")));
    fs::create_directory(folder.at("unpacked"));
    EXPECT_EQ(run_ciso({"extract", file, target}).err, extracted.err);
    EXPECT_TRUE(fs::is_empty(folder.at("unpacked")));

    // The directories are all present, so the listing is shown whole; it still fails, since a
    // missing part could have held directories the media does not report.
    const CisoResult listed = run_ciso({"list", file});
    EXPECT_EQ(listed.code, 1);
    EXPECT_EQ(listed.err, "ciso: list: " + file + ": " + missing +
                              " (error 38, end of data); the listing may be incomplete\n");
    EXPECT_NE(listed.out.find("docs/guide.txt\n"), std::string::npos) << listed.out;
}

// The reader, not the file names, tells what is missing: parts under other suffixes are parts,
// and a file of a part's name that the reader does not take (another container's part) leaves
// the part missing, which list and extract name; a directory whose block is damaged fails them
// too. Neither reports success for a tree it could not read.
TEST_F(SplitContainer, TheReaderTellsWhatCannotBeRead) {
    const std::string target = path_text(folder.at("unpacked"));
    const auto list_and_extract = [&](const std::string& failure, const std::string& listed_tail) {
        const CisoResult listed = run_ciso({"list", file});
        EXPECT_EQ(listed.code, 1);
        EXPECT_EQ(listed.err, "ciso: list: " + file + ": " + failure + listed_tail + "\n");
        const CisoResult extracted = run_ciso({"extract", file, target});
        EXPECT_EQ(extracted.code, 1);
        EXPECT_EQ(extracted.err,
                  "ciso: extract: " + file + ": " + failure + ", nothing extracted\n");
        EXPECT_FALSE(fs::exists(folder.at("unpacked")));
    };
    // The Joliet root (the media's root) lies in sector 32 of genisoimage's layout: stream
    // offset 65536, in part 2, whose data starts at 2 * (32768 - 96).
    const fs::path root_part = fs::u8path(part(2));
    const u64 root_at = 96 + 65536 - 2 * (32768 - 96);
    const std::string whole = file_bytes(root_part);

    TestFolder other;
    const std::string stale = path_text(other.at("split.ciso"));
    ASSERT_EQ(pack_split(stale).code, 0);
    std::ofstream(root_part, std::ios::binary) << file_bytes(other.at("split.ciso.002"));
    list_and_extract("part 3 of " + count() + " is missing: " + part(2) +
                         " is cut short or belongs to another container (error 38, end of data)",
                     "; the listing may be incomplete");

    std::string damaged = whole;
    damaged[root_at + 10] ^= 1;
    std::ofstream(root_part, std::ios::binary) << damaged;
    list_and_extract("the image is damaged (error 11, bad format)", "");

    std::ofstream(root_part, std::ios::binary) << whole;
    for (u32 index = 1; index < parts; ++index)
        fs::rename(fs::u8path(part(index)), fs::u8path(file + ".disk" + std::to_string(index)));
    const CisoResult listed = run_ciso({"list", file});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("docs/deep/\n"), std::string::npos) << listed.out;
    const CisoResult extracted = run_ciso({"extract", file, target});
    EXPECT_EQ(extracted.code, 0) << extracted.err;
    const CisoResult reference = run_ciso({"extract", tree_image, path_text(other.at("tree"))});
    ASSERT_EQ(reference.code, 0) << reference.err;
    EXPECT_EQ(tree_of(folder.at("unpacked")), tree_of(other.at("tree")));
}

// The last part holds the media record: without it the container does not open at all.
TEST_F(SplitContainer, TheLastPartMissing) {
    fs::remove(fs::u8path(part(parts - 1)));
    const std::string line = ": its last part is missing or cut short (error 38, end of data)\n";
    const std::string target = path_text(folder.at("unpacked"));
    for (const std::string command : {"verify", "list", "info", "extract"}) {
        std::vector<std::string> args = {command, file};
        if (command == "extract") args.push_back(target);
        const CisoResult r = run_ciso(args);
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_EQ(r.err, "ciso: " + command + ": " + file + line);
        EXPECT_EQ(r.out, "") << command;
    }
    EXPECT_FALSE(fs::exists(folder.at("unpacked")));
}

}  // namespace
