// The commands run in-process on genisoimage's image of tests/tools/tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "image/ciso_reader.h"
#include "image/ciso_writer_files.h"
#include "tests/base/test_folder.h"
#include "tests/tools/ciso_run.h"

namespace {

namespace fs = std::filesystem;

// The folder is a path because tree_of walks it; the image stays UTF-8 text because it goes into
// run_ciso's argument lists. Both must hold the same tree, since listings of the image and
// extractions from it are compared with the folder.
const fs::path tree_folder = fs::u8path(KV_CISO_TREE);
const std::string tree_image = KV_CISO_TREE_IMAGE;

// What list prints for the tree, in the media's name order.
constexpr char tree_listing[] =
    "data/\n"
    "data/noise.bin\n"
    "data/zeros.bin\n"
    "docs/\n"
    "docs/deep/\n"
    "docs/deep/na\xC3\xAFve \xC3\xB1"
    "ame.txt\n"
    "docs/guide.txt\n"
    "readme.txt\n";

// Used where a test fixes only part of the output; where the whole text matters, the tests compare
// with EXPECT_EQ instead.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Packs the tree image with small blocks, so that every codec sees many blocks.
std::string pack_tree(const TestFolder& folder, const std::string& name,
                      std::vector<std::string> options = {}) {
    // The name must be new in the folder unless the options hold --force, because pack refuses to
    // replace an existing file.
    const std::string out = path_text(folder.at(name));
    std::vector<std::string> args = {"pack", tree_image, "-o", out, "--block-size", "2K"};
    args.insert(args.end(), options.begin(), options.end());
    const CisoResult packed = run_ciso(args);
    // These are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so
    // need a void function. After a failed pack the path is still returned, and the caller's own
    // checks then fail too.
    EXPECT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    return out;
}

// Compares names, folders and file bytes through two tree_of maps, so a missing, extra or changed
// entry fails; times and attributes are not compared. The ASSERT ends only this helper: the
// calling test goes on after a failure here.
void expect_tree_extracts(const std::string& file, const TestFolder& folder) {
    // One test may call this several times with the same folder, and extract refuses a target that
    // already has content, so each call picks a numbered name of its own.
    const fs::path target = folder.at("extracted-" + std::to_string(std::rand()));
    const CisoResult extracted = run_ciso({"extract", file, path_text(target)});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    // The counts belong to the tree in tree_listing: noise.bin, zeros.bin, the name with accents,
    // guide.txt and readme.txt are the five files; data, docs and docs/deep are the three folders.
    // A change to the tree must change this line and the listing together.
    EXPECT_TRUE(has(extracted.out, "Extracted 5 files and 3 folders")) << extracted.out;
    EXPECT_EQ(tree_of(target), tree_of(tree_folder));
}

TEST(CisoCommands, UsageErrorsExitWithTwo) {
    // The test creates none of the named files. Exit code 2 instead of 1 therefore also shows that
    // arguments are judged before an input is opened. The empty list still passes the program
    // name, which run_ciso puts in front.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "ciso: no command given\nusage: ciso COMMAND [ARGUMENTS]\nTry 'ciso --help'.\n"},
        {{"frob"}, "ciso: unknown command 'frob'\n"},
        {{"pack", "in.iso"},
         "ciso: pack: no output given (-o OUT.ciso)\n"
         "usage: ciso pack INPUT -o OUT.ciso [options]\n"
         "Try 'ciso pack --help'.\n"},
        {{"pack", "-o", "x.ciso"}, "ciso: pack: missing argument\n"},
        {{"pack", "in.iso", "-o", "x", "--method", "bzip2"}, "unknown method 'bzip2'"},
        {{"pack", "in.iso", "-o", "x", "--hash", "md5"}, "unknown hash 'md5'"},
        {{"pack", "in.iso", "-o", "x", "--level", "10"}, "level must be 0 to 9"},
        {{"pack", "in.iso", "-o", "x", "--block-size", "3000"}, "block size must be"},
        {{"pack", "in.iso", "-o", "x", "--block-size", "8M"}, "block size must be"},
        {{"pack", "in.iso", "-o", "x", "--split", "16X"}, "split size must be"},
        {{"pack", "in.iso", "-o", "x", "--threads", "many"}, "threads must be"},
        {{"list", "a", "b", "c"}, "ciso: list: unexpected argument 'c'\n"},
        {{"list", "--frob", "a"},
         "ciso: list: unknown option '--frob'\n"
         "usage: ciso list [-l] [--media] [--json] FILE [PATH]\n"},
        {{"extract", "a"}, "ciso: extract: missing argument\n"},
        {{"verify", "a", "-o"}, "ciso: verify: unknown option '-o'\n"},
    };
    for (const auto& c : cases) {
        const CisoResult r = run_ciso(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        // The messages are matched as parts of the error text, so an entry may leave out the usage
        // lines that follow, or name just the words that matter.
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CisoCommands, HelpAndVersionGoToStandardOutput) {
    const CisoResult version = run_ciso({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "ciso " KV_VERSION_FOR_TESTS "\n");

    const CisoResult overview = run_ciso({"--help"});
    EXPECT_EQ(overview.code, 0);
    // The two leading spaces tie the match to an indented entry of the command list, so a command
    // name within a sentence does not count.
    for (const char* command : {"pack", "bundle", "info", "list", "extract", "verify"})
        EXPECT_TRUE(has(overview.out, std::string("  ") + command)) << command;

    // Every option of pack is described with its default.
    const CisoResult pack = run_ciso({"pack", "--help"});
    EXPECT_EQ(pack.code, 0);
    EXPECT_EQ(pack.err, "");
    for (const char* option : {"--output", "--method", "--level", "--block-size", "--hash",
                               "--split", "--threads", "--label", "--force", "--quiet"})
        EXPECT_TRUE(has(pack.out, option)) << option;
    for (const char* fallback : {"(default: lzma)", "(default: 6)", "(default: 4M)",
                                 "(default: sha256)", "(default: one part)"})
        EXPECT_TRUE(has(pack.out, fallback)) << fallback;
    // bundle takes pack's options and its own.
    const CisoResult bundle = run_ciso({"bundle", "--help"});
    for (const char* option :
         {"--stub", "--run-exe", "--verify-media", "--use-stderr", "--require-administrator",
          "--wait-all", "--usertext", "--split", "--quiet"})
        EXPECT_TRUE(has(bundle.out, option)) << option;
    for (const char* command : {"info", "list", "extract", "verify"}) {
        // No file "x" is created here: exit code 0 shows that -h wins over opening the named file,
        // even when it comes after it.
        const CisoResult help = run_ciso({command, "x", "-h"});
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_TRUE(has(help.out, std::string("usage: ciso ") + command)) << help.out;
    }
}

// Every method and hash kind packs a container that lists, verifies and extracts as the tree.
TEST(CisoCommands, RoundTripForEveryMethodAndHash) {
    TestFolder folder;
    const struct {
        const char* method;
        const char* hash;
    } cases[] = {{"lzma", "sha256"},
                 {"deflate", "crc32"},
                 {"store", "none"},
                 {"lzma", "none"},
                 {"store", "sha256"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "/" + c.hash);
        // Method and hash are both in the file name because lzma and store each occur twice; a
        // name built from the method alone would make the second pack fail on an existing file.
        const std::string file = pack_tree(folder, std::string(c.method) + "-" + c.hash + ".ciso",
                                           {"--method", c.method, "--hash", c.hash, "-q"});
        const CisoResult info = run_ciso({"info", file});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_TRUE(has(info.out, std::string("method        ") + c.method)) << info.out;
        EXPECT_TRUE(has(info.out, std::string("hash          ") + c.hash)) << info.out;
        EXPECT_EQ(run_ciso({"list", file}).out, tree_listing);
        const CisoResult verified = run_ciso({"verify", file});
        EXPECT_EQ(verified.code, 0) << verified.err;
        expect_tree_extracts(file, folder);
    }
}

// --stats reports what the whole command cost the reader, the open's reads of the directories
// included, so that a block decoded once at the open and again later shows up.
TEST(CisoCommands, StatsCountTheWholeCommand) {
    TestFolder folder;
    const std::string file = pack_tree(folder, "stats.ciso", {"-q"});
    // verify runs with -q to show that the statistics line is still printed when other output is
    // silenced.
    const std::vector<std::vector<std::string>> commands = {
        {"extract", "--stats", file, path_text(folder.at("out"))},
        {"verify", "--stats", "-q", file}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        // The counters run on through the whole process, so only the difference around the command
        // counts, and no other container may be read between the two snapshots. With 40 fetched
        // and 12 decoded before, and 65 and 20 after, the line must read "25 fetched, 8 decoded".
        const CisoBlockCounts before = ciso_block_counts();
        const CisoResult result = run_ciso(command);
        const CisoBlockCounts after = ciso_block_counts();
        ASSERT_EQ(result.code, 0) << result.err;
        // Without this check, a command that counted nothing would pass with a line of zeros.
        EXPECT_GT(after.decoded, before.decoded);
        EXPECT_TRUE(has(
            result.err,
            "ciso: " + command[0] + ": blocks: " + std::to_string(after.fetched - before.fetched) +
                " fetched, " + std::to_string(after.decoded - before.decoded) + " decoded\n"))
            << result.err;
    }
}

TEST(CisoCommands, PackSummaryAndInfo) {
    TestFolder folder;
    const std::string out = path_text(folder.at("tree.ciso"));
    // Runs pack directly and not through pack_tree, whose 2K blocks would hide the default block
    // size checked below.
    const CisoResult packed = run_ciso({"pack", tree_image, "-o", out, "--threads", "2"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_TRUE(has(packed.out, out + ": ")) << packed.out;
    // The image fits in one default block of 4 * 1024 * 1024 = 4194304 bytes, hence the singular
    // forms. A tree image larger than that would need a second block and break this line and the
    // block count in info.
    EXPECT_TRUE(has(packed.out, ", 1 block, 1 part\n")) << packed.out;
    EXPECT_EQ(packed.err, "");  // no terminal: no progress bar

    const CisoResult info = run_ciso({"info", out});
    EXPECT_EQ(info.code, 0) << info.err;
    // The volume lines stop after "created " so that the test does not depend on when the image
    // was made.
    for (const char* line :
         {": container\n", "  layout        plain\n", "  parts         1\n",
          "  block size    4194304 bytes (4.0 MiB)\n", "  blocks        1\n",
          "  method        lzma\n", "  hash          sha256\n", "  patches       0\n",
          "  extensions    0\n", "volumes:\n", "  volume01  ISO 9660      \"CISOTREE\"  created ",
          "  volume02  Joliet        \"CISOTREE\"  created "})
        EXPECT_TRUE(has(info.out, line)) << line << " in\n" << info.out;

    const CisoResult raw = run_ciso({"info", tree_image});
    EXPECT_EQ(raw.code, 0) << raw.err;
    EXPECT_TRUE(has(raw.out, ": raw disc image\n  image size    ")) << raw.out;
    // A raw image is not divided into blocks, so the container's fields must be absent and not
    // shown as zero.
    EXPECT_FALSE(has(raw.out, "block size"));
}

TEST(CisoCommands, SplitPartsReopen) {
    TestFolder folder;
    const std::string file = pack_tree(folder, "split.ciso", {"--split", "8K", "-q"});
    // Taken before anything else is put into the folder, because the number of names is compared
    // with the part count in info below. Sorting puts split.ciso first, as it is a prefix of the
    // numbered names.
    const std::vector<std::string> names = names_in(folder.root());
    // Guards the two index accesses below, and makes sure that the split really gives several
    // parts.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "split.ciso");
    EXPECT_EQ(names[1], "split.ciso.001");
    // 8K is 8192 bytes, and the limit holds for the whole file of a part, headers included.
    for (const std::string& name : names) EXPECT_LE(fs::file_size(folder.at(name)), 8192u) << name;
    const CisoResult info = run_ciso({"info", file});
    EXPECT_TRUE(has(info.out, "  layout        in parts\n")) << info.out;
    EXPECT_TRUE(has(info.out, "  parts         " + std::to_string(names.size()) + "\n"));
    EXPECT_EQ(run_ciso({"verify", file}).code, 0);
    expect_tree_extracts(file, folder);

    // A repack reads the parts through the reader and makes one plain part again.
    const std::string again = path_text(folder.at("again.ciso"));
    // No --split is given, so the new container must not inherit the split of its input.
    ASSERT_EQ(run_ciso({"pack", file, "-o", again, "-q"}).code, 0);
    EXPECT_EQ(run_ciso({"list", again}).out, tree_listing);
    EXPECT_TRUE(has(run_ciso({"info", again}).out, "  layout        plain\n"));
}

// A cabinet host, which pack never makes, as the writer makes it: info tells it by its head.
TEST(CisoCommands, InfoTellsACabinetHost) {
    // An image source in memory, as the writer is called directly here and not through a command.
    // It owns the bytes, so the same object serves both passes of the loop below.
    class Bytes final : public CisoImageSource {
    public:
        explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
        err_t size(u64* out) override {
            *out = bytes_.size();
            return 0;
        }
        err_t read(u64 offset, void* destination, u32 length) override {
            // Copies without a range check: the caller must keep offset + length within what
            // size() reports.
            std::memcpy(destination, bytes_.data() + offset, length);
            return 0;
        }

    private:
        std::string bytes_;
    } image(file_bytes(fs::u8path(tree_image)));
    TestFolder folder;
    // Zero means no split; 64 * 1024 = 65536 bytes gives the host in parts. The size is also in
    // the file name, so the second pass does not meet the first one's output.
    for (u64 part_size : {u64(0), u64(64 * 1024)}) {
        const std::u16string cabinet = folder.wide("setup-" + std::to_string(part_size) + ".cab");
        // The string is declared before the outputs and so outlives them, which keeps the pointer
        // from c_str() valid for their whole life.
        CisoFileOutputs outputs(cabinet.c_str());
        CisoWriteOptions options;
        options.host = CisoHostKind::cabinet;
        options.block_size = 0x8000;
        options.part_size = part_size;
        ASSERT_EQ(ciso_write(options, image, outputs, nullptr), 0u);
        const CisoResult info = run_ciso({"info", utf8(cabinet)});
        EXPECT_EQ(info.code, 0) << info.err;
        // The line break at the end matters: without it the text for one part would also match the
        // line for several parts.
        const char* layout = part_size == 0 ? "  layout        in a cabinet host\n"
                                            : "  layout        in a cabinet host, in parts\n";
        EXPECT_TRUE(has(info.out, layout)) << info.out;
        EXPECT_EQ(run_ciso({"list", utf8(cabinet)}).out, tree_listing);
    }
}

TEST(CisoCommands, ListForms) {
    TestFolder folder;
    const std::string file = pack_tree(folder, "tree.ciso", {"-q"});
    // A folder given as PATH is listed itself first, then all that lies below it, with paths still
    // counted from the root.
    const CisoResult sub = run_ciso({"list", file, "docs"});
    // The literal is split after \xB1 because a hex escape takes every hex digit that follows, and
    // the "a" of "ame" is one.
    EXPECT_EQ(sub.out,
              "docs/\ndocs/deep/\ndocs/deep/na\xC3\xAFve \xC3\xB1"
              "ame.txt\ndocs/guide.txt\n");
    // Slashes at the start and end of PATH make no difference.
    EXPECT_EQ(run_ciso({"list", file, "/docs/deep/"}).out,
              "docs/deep/\ndocs/deep/na\xC3\xAFve \xC3\xB1"
              "ame.txt\n");
    EXPECT_EQ(run_ciso({"list", file, "readme.txt"}).out, "readme.txt\n");

    const CisoResult long_form = run_ciso({"list", "-l", file, "data"});
    // The line break in front shows that the file follows the folder's own line. The size is
    // right-aligned: a type letter, 11 spaces and "9000" fill 16 columns, just as "d", 14 spaces
    // and "0" do for the folder below.
    EXPECT_TRUE(has(long_form.out, "\n-           9000  ")) << long_form.out;
    EXPECT_TRUE(has(long_form.out, "  data/noise.bin\n")) << long_form.out;
    EXPECT_EQ(long_form.out.substr(0, 18), "d              0  ");

    const CisoResult media = run_ciso({"list", "--media", file});
    EXPECT_EQ(media.code, 0) << media.err;
    // The first two lines take 9 + 18 = 27 characters, so this fixes the start of the listing: the
    // media root, then the image as a file, before the volumes.
    EXPECT_EQ(media.out.substr(0, 27), ".$media/\n.$media/image.iso\n");
    EXPECT_TRUE(has(media.out, ".$media/volume01/\n"));
    EXPECT_TRUE(has(media.out, ".$media/volume02/docs/guide.txt\n"));
    // With --media, PATH counts from .$media, which is not typed but does show in the output.
    EXPECT_EQ(run_ciso({"list", "--media", file, "volume02/data"}).out,
              ".$media/volume02/data/\n.$media/volume02/data/noise.bin\n"
              ".$media/volume02/data/zeros.bin\n");

    const CisoResult missing = run_ciso({"list", file, "docs/nothing"});
    // A path that is not in the image is a failure with exit code 1, not a usage error, and
    // standard output stays empty.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(has(missing.err, "ciso: list: " + file + ": docs/nothing: ")) << missing.err;
}

TEST(CisoCommands, FailuresAreOneLineAndExitWithOne) {
    TestFolder folder;
    // At 200000 bytes the file reaches well past byte 32768, where the volume descriptors of ISO
    // 9660 begin, so it is its content that makes it no image and not its length.
    folder.make_file("not-an-image.txt", std::string(200000, 'x'));
    const std::string text = path_text(folder.at("not-an-image.txt"));
    const std::string missing = path_text(folder.at("missing.iso"));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"info", text}, "ciso: info: " + text + ": not a disc image or container\n"},
        {{"list", missing}, "ciso: list: " + missing + ": cannot open (error 2, file not found)\n"},
        {{"verify", text}, "ciso: verify: " + text + ": cannot open (error 11, bad format)\n"},
        {{"pack", text, "-o", path_text(folder.at("x.ciso"))},
         "ciso: pack: " + text + ": not a disc image or container\n"},
    };
    for (const auto& c : cases) {
        const CisoResult r = run_ciso(c.args);
        EXPECT_EQ(r.code, 1) << c.line;
        // Compared as a whole, unlike the usage errors: a failure at run time prints its one line
        // and no usage hint.
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(folder.at("x.ciso")));
}

// The output is written under another name and renamed only when complete: a failure leaves
// neither the target nor a temporary file.
TEST(CisoCommands, OutputOnlyWhenComplete) {
    TestFolder folder;
    const std::string out = path_text(folder.at("out.ciso"));
    // The short text marks the old file, so the comparison after the refused pack shows that it
    // was not touched.
    folder.make_file("out.ciso", "older");
    const CisoResult refused = run_ciso({"pack", tree_image, "-o", out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "ciso: pack: " + out + ": file exists (use --force to replace it)\n");
    EXPECT_EQ(file_bytes(folder.at("out.ciso")), "older");
    ASSERT_EQ(run_ciso({"pack", tree_image, "-o", out, "--force", "-q"}).code, 0);
    EXPECT_EQ(run_ciso({"list", out}).out, tree_listing);

    const std::string unwritable = path_text(folder.at("no-such-folder/out.ciso"));
    const CisoResult failed = run_ciso({"pack", tree_image, "-o", unwritable});
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(has(failed.err, "ciso: pack: " + unwritable + ": ")) << failed.err;
    // The whole folder is compared, so a leftover temporary file under whatever name fails the
    // test. It also shows that pack does not create the missing output folder.
    EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"out.ciso"});

    const std::string tiny = path_text(folder.at("tiny.ciso"));
    // 64 bytes cannot hold even the 96-byte part record. The value is rejected as a usage error
    // with exit code 2, and again no file may appear.
    const CisoResult too_small = run_ciso({"pack", tree_image, "-o", tiny, "--split", "64"});
    EXPECT_EQ(too_small.code, 2);
    EXPECT_TRUE(has(too_small.err, "ciso: pack: split size must be at least ")) << too_small.err;
    EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"out.ciso"});

    // The root exists, but the message must say that it is a directory and not suggest --force as
    // for an existing file.
    const CisoResult into_folder = run_ciso({"pack", tree_image, "-o", path_text(folder.root())});
    EXPECT_EQ(into_folder.code, 1);
    EXPECT_TRUE(has(into_folder.err, ": is a directory\n")) << into_folder.err;
}

// A damaged block fails verification with its offset, and a repack of the damaged container
// fails without leaving anything behind.
TEST(CisoCommands, DamagedContainer) {
    TestFolder folder;
    // store keeps the bytes of a block unchanged, so a position in the file can be worked out from
    // the sizes that info prints. The default SHA-256 hash stays on, which is what lets verify
    // notice one changed byte.
    const std::string file = pack_tree(folder, "tree.ciso", {"--method", "store", "-q"});
    // Stored blocks lie behind the 96-byte part record; all-zero blocks take no room. The last
    // stored block is file data, which opening the media never reads.
    const CisoResult info = run_ciso({"info", file});
    const size_t at = info.out.find("stored size   ");
    ASSERT_NE(at, std::string::npos);
    // Both labels are padded to 14 characters, so the number starts at the 14th after the match;
    // stoull stops at the first character that is not a digit.
    const u64 stream = std::stoull(info.out.substr(at + 14));
    const size_t blocks_at = info.out.find("blocks        ");
    const u64 blocks = std::stoull(info.out.substr(blocks_at + 14));
    // The stored size includes the table of 32-byte hashes, one per block, zero blocks too. With
    // 10 blocks of which 2 are all zero, it is 8 * 2048 + 10 * 32 = 16704, and the data ends at 96
    // + 16704 - 320 = 16480. The position 100 bytes before that lies in the last stored block.
    const u64 data_end = 96 + stream - blocks * 32;  // in front of the SHA-256 table
    {
        // Opening for both reading and writing keeps the content; std::ios::out alone would empty
        // the file. The scope closes the stream, so the change is on disk before verify reads it.
        std::fstream damaged(folder.at("tree.ciso"),
                             std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(std::streamoff(data_end - 100));
        damaged.put('\x5A' ^ char(damaged.peek()));
    }
    const CisoResult verified = run_ciso({"verify", file});
    EXPECT_EQ(verified.code, 1);
    const std::string prefix =
        "ciso: verify: " + file + ": the image is damaged (error 11, bad format) at block ";
    // An ASSERT, because the substr below throws when the text is shorter than the prefix.
    ASSERT_EQ(verified.err.substr(0, prefix.size()), prefix) << verified.err;
    // The last stored block, behind the volume descriptors.
    EXPECT_EQ(verified.err.substr(prefix.size()), std::to_string(blocks - 1) + "\n");

    const std::string out = path_text(folder.at("repacked.ciso"));
    // The damage is met while the input is read, with the output already named, so the error must
    // name the input, and the folder check below must find neither the output nor a temporary
    // file.
    const CisoResult repack = run_ciso({"pack", file, "-o", out, "--block-size", "2K"});
    EXPECT_EQ(repack.code, 1);
    EXPECT_EQ(repack.err, "ciso: pack: " + file + ": cannot read (error 11, bad format)\n");
    EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"tree.ciso"});
}

TEST(CisoCommands, ExtractTarget) {
    TestFolder folder;
    const std::string file = pack_tree(folder, "tree.ciso", {"-q"});
    // An existing folder is an accepted target as long as it has no entries.
    folder.make_directories("empty");
    expect_tree_extracts(file, folder);  // a new folder
    const CisoResult into_empty = run_ciso({"extract", file, path_text(folder.at("empty"))});
    EXPECT_EQ(into_empty.code, 0) << into_empty.err;
    EXPECT_EQ(tree_of(folder.at("empty")), tree_of(tree_folder));

    // Relies on the extraction above having filled the folder; the same command that succeeded
    // there must now be refused.
    const CisoResult not_empty = run_ciso({"extract", file, path_text(folder.at("empty"))});
    EXPECT_EQ(not_empty.code, 1);
    EXPECT_EQ(not_empty.err,
              "ciso: extract: " + path_text(folder.at("empty")) + ": folder not empty\n");
    // The container itself serves as the target that is a file and not a folder.
    const CisoResult onto_file = run_ciso({"extract", file, file});
    EXPECT_EQ(onto_file.code, 1);
    EXPECT_TRUE(has(onto_file.err, ": exists and is not a folder\n")) << onto_file.err;
    // A raw image extracts too.
    expect_tree_extracts(tree_image, folder);
}

}  // namespace
