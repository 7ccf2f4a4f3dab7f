// The folder image made through libisofs, read back by 7-Zip, and packed by ciso pack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "tests/base/test_folder.h"
#include "tests/tools/ciso_run.h"
#include "tools/ciso/folder_image.h"

namespace {

namespace fs = std::filesystem;

// The source folder of the first three tests. They only read it, and compare what comes out of an
// image with tree_of() of this same path, so no test may write into it.
const fs::path tree_folder = fs::u8path(KV_CISO_TREE);
// 64 KiB, which is 32 sectors of 2048 bytes. Reads of an image advance in these steps from offset
// 0, and only the last one may be shorter.
constexpr u32 read_size = 0x10000;

// Runs the command through the shell and returns what it wrote to standard output. Standard error
// is not captured unless the command itself redirects it with 2>&1. If the pipe cannot be opened,
// the result is empty and *status is left untouched, so a caller should set it to a failing value
// first.
std::string command_output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    // Appending by count keeps zero bytes in the output. Reading until fread returns 0 drains the
    // pipe before pclose, so the command can neither block on a full pipe nor lose its reader half
    // way.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int result = pclose(pipe);
    // The wait status is not the exit code: it has to be unpacked, and a command ended by a signal
    // has no exit code, which is reported as -1.
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

// The same size and seed give the same bytes on every call, since the sequence of std::mt19937 is
// fixed by the standard. Tests rely on this to generate a file's expected content again instead of
// keeping it. Each byte is the low eight bits of one generated number.
std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// The packed folder's listing, `ciso list` with or without -l.
std::string listing(const std::string& container, bool long_form = false) {
    const CisoResult listed =
        long_form ? run_ciso({"list", "-l", container}) : run_ciso({"list", container});
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller still gets whatever was printed.
    EXPECT_EQ(listed.code, 0) << listed.err;
    return listed.out;
}

// The whole image, read front to back as the container writer reads it.
std::string image_of(FolderImage& image) {
    // The reads have to be contiguous from offset 0, as the image refuses jumps. Starting at 0
    // also begins the image anew, so this can be called more than once on one FolderImage.
    u64 size = 0;
    EXPECT_EQ(image.size(&size), 0u);
    std::string bytes(size, '\0');
    for (u64 at = 0; at < size; at += read_size) {
        // The last read is cut to what is left: an image of 98304 bytes is read as 65536 and then
        // 32768 bytes, so the buffer is never overrun.
        const u32 length = u32(std::min<u64>(read_size, size - at));
        EXPECT_EQ(image.read(at, bytes.data() + at, length), 0u) << at;
    }
    return bytes;
}

TEST(CisoFolderImage, SevenZipReadsTheTree) {
    TestFolder folder;
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(folder_image_open(tree_folder.u16string(), "TREE", {}, &image, &problem), 0u)
        << problem;
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before 7z opens it.
    std::ofstream(folder.at("tree.iso"), std::ios::binary) << image_of(*image);
    image->destroy();

    const std::string iso = path_text(folder.at("tree.iso"));
    std::set<std::string> listed;
    const std::string listing = command_output("7z l -slt '" + iso + "'");
    // With -slt, 7z prints a block of "Key = value" lines for each entry. The searched text is 8
    // characters long counting its newline, so adding 8 puts the position on the first character
    // of the path, which runs to the next newline. That newline is not consumed and can still
    // start the next match.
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
    // The quotes keep the shell from splitting the paths, and there is no space after -o because
    // 7z takes the folder as part of the option. The comparison of the trees below judges the
    // result, contents included.
    command_output("7z x -y -o'" + path_text(out) + "' '" + iso + "' > /dev/null");
    EXPECT_EQ(tree_of(out), tree_of(tree_folder));
}

TEST(CisoFolderImage, StartsAgainOnlyFromTheStartAndNamesProblems) {
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(
        folder_image_open(tree_folder.u16string(), "TREE", {true, 1700000000}, &image, &problem),
        0u);
    u8 sector[2048];
    // The very first read has to be at 0, so even a sector-aligned offset inside the image is
    // refused.
    EXPECT_EQ(image->read(2048, sector, sizeof sector), err::invalid_parameter);
    const std::string whole = image_of(*image);
    EXPECT_EQ(image_of(*image), whole);  // a second reading from 0 gives the same bytes
    EXPECT_EQ(image->read(0, sector, sizeof sector), 0u);
    // The read before this one covered bytes 0 to 2047, so only 2048 or a new start at 0 could
    // follow. 6144 would skip two sectors.
    EXPECT_EQ(image->read(6144, sector, sizeof sector), err::invalid_parameter);
    image->destroy();  // before the end: the library's writer is cancelled

    TestFolder folder;
    // The pointer still holds the image destroyed above, so the null check that follows shows that
    // a failed open overwrites it rather than leaving it dangling.
    EXPECT_NE(folder_image_open(folder.wide("missing"), "X", {}, &image, &problem), 0u);
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(problem.empty());
}

TEST(CisoFolderImage, PackOfAFolderRoundTrips) {
    TestFolder folder;
    const std::string out = path_text(folder.at("tree.ciso"));
    // No --label is given here, and both volume names checked below are expected to be "tree". The
    // second pack sets its own label.
    const CisoResult packed = run_ciso({"pack", path_text(tree_folder), "-o", out, "-q"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const CisoResult info = run_ciso({"info", out});
    EXPECT_NE(info.out.find("  volume02  Joliet        \"tree\""), std::string::npos) << info.out;
    // The last descriptor, whose tree the media takes as its root, keeps names as they are.
    EXPECT_NE(info.out.find("  volume03  ISO 9660:1999 \"tree\""), std::string::npos) << info.out;
    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    EXPECT_EQ(tree_of(folder.at("x")), tree_of(tree_folder));

    const std::string labelled = path_text(folder.at("labelled.ciso"));
    // The trailing slash on the input checks that a folder spelled that way is packed as well.
    ASSERT_EQ(run_ciso({"pack", path_text(tree_folder) + "/", "-o", labelled, "--label",
                        "Setup Disc", "-q"})
                  .code,
              0);
    EXPECT_NE(run_ciso({"info", labelled}).out.find("Joliet        \"Setup Disc\""),
              std::string::npos);
}

// The image size of a folder, made as pack makes it.
u64 image_size_of(const fs::path& tree) {
    FolderImage* image = nullptr;
    std::string problem;
    EXPECT_EQ(folder_image_open(tree.u16string(), "X", {}, &image, &problem), 0u) << problem;
    // The failure is already recorded above. Returning 0 avoids a null dereference and lets the
    // calling test go on to report its own comparisons.
    if (image == nullptr) return 0;
    u64 size = 0;
    // The size is known as soon as the image is open, so no data has to be read. The image is then
    // destroyed without a single read.
    image->size(&size);
    image->destroy();
    return size;
}

// Names come back as they went in: case, ";", long names with their extension, non-ASCII.
TEST(CisoFolderImage, NamesComeBackAsTheyWentIn) {
    TestFolder folder;
    // "abc" and "ABC" differ only in case, so the test needs a case-sensitive file system. The
    // long name has 109 + 4 = 113 characters, beyond the 64 that the Joliet specification allows,
    // and ";" is what ISO 9660 puts between a name and its version number, so "v1;2" must not lose
    // its end.
    const std::vector<std::string> names = {
        "abc",
        "ABC",
        "odd;name.txt",
        std::string(109, 'n') + ".txt",
        "naïve ñame.TXT",
        "MiXeD.TxT",
        "two  spaces",
        "trailing.",
        "archive.tar.gz",
        "v1;2",
        "日本語のファイル名.txt",
    };
    folder.make_directories("in/Sub;Dir.d");
    for (const std::string& name : names) {
        // Each file holds its own name, and the copy in the subfolder a different text, so two
        // entries that swapped their data would show up in the comparison of the trees.
        folder.make_file("in/" + name, name);
        folder.make_file("in/Sub;Dir.d/" + name, "in sub " + name);
    }
    const std::string out = path_text(folder.at("names.ciso"));
    ASSERT_EQ(run_ciso({"pack", path_text(folder.at("in")), "-o", out, "-q"}).code, 0);

    // The listing prints one path per line, with a slash behind folders. Sets are compared, so the
    // order of the lines is not tested here.
    std::set<std::string> expected{"Sub;Dir.d/"};
    for (const std::string& name : names) {
        expected.insert(name);
        expected.insert("Sub;Dir.d/" + name);
    }
    std::set<std::string> listed;
    std::istringstream lines(listing(out));
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    EXPECT_EQ(listed, expected);

    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    EXPECT_EQ(tree_of(folder.at("x")), tree_of(folder.at("in")));
}

// Files and folders keep their modification times, also through links.
TEST(CisoFolderImage, TimesAreTheSources) {
    TestFolder folder;
    folder.make_directories("in/old/older");
    folder.make_file("in/old/file.txt", "old");
    folder.make_file("in/new.txt", "new");
    fs::create_symlink("old/file.txt", folder.at("in/link.txt"));
    // Sets access and modification time together. The flag 0 makes utimensat follow links. An
    // ASSERT in a lambda leaves only the lambda, not the test.
    const auto set_time = [&](const std::string& path, std::time_t when) {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path_text(folder.at(path)).c_str(), times, 0), 0);
    };
    // The times are set only after all entries exist, because creating an entry in a folder
    // updates that folder's own modification time.
    set_time("in/old/file.txt", 981173106);  // 2001-02-03 04:05:06 UTC
    set_time("in/old/older", 946782245);     // 2000-01-02 03:04:05 UTC
    set_time("in/old", 1262401445);          // 2010-01-02 03:04:05 UTC
    const std::string out = path_text(folder.at("times.ciso"));
    ASSERT_EQ(run_ciso({"pack", path_text(folder.at("in")), "-o", out, "-q"}).code, 0);
    const std::string listed = listing(out, true);
    // link.txt is expected with the 2001 time of old/file.txt, the file it points to, and not with
    // the time at which the link was made.
    for (const char* line :
         {"2001-02-03 04:05:06  link.txt\n", "2010-01-02 03:04:05  old/\n",
          "2000-01-02 03:04:05  old/older/\n", "2001-02-03 04:05:06  old/file.txt\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
    // A file's own time, to the second, whatever the time of the pack.
    struct stat facts;
    ASSERT_EQ(stat(path_text(folder.at("in/new.txt")).c_str(), &facts), 0);
    const std::time_t own = facts.st_mtime;
    char when[32];
    // gmtime, because the listing shows UTC: the expected lines above are the UTC forms of the
    // times that were set.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&own));
    EXPECT_NE(listed.find(std::string(when) + "  new.txt\n"), std::string::npos) << listed;

    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    ASSERT_EQ(stat(path_text(folder.at("x/old/file.txt")).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtime, 981173106);
}

// A link is stored as what it points to: a file's bytes, a folder's tree.
TEST(CisoFolderImage, LinksBecomeWhatTheyPointTo) {
    TestFolder folder;
    folder.make_directories("in/lib/deep");
    folder.make_file("in/lib/libx.so.1", random_bytes(50000, 1));
    folder.make_file("in/lib/deep/data.txt", "data");
    fs::create_symlink("libx.so.1", folder.at("in/lib/libx.so"));
    fs::create_directory_symlink("lib", folder.at("in/lib-link"));
    // This path runs through lib-link, itself a link, so resolving it takes two links: chain.txt,
    // then lib-link to lib.
    fs::create_symlink("lib-link/deep/data.txt", folder.at("in/chain.txt"));
    const std::string out = path_text(folder.at("links.ciso"));
    ASSERT_EQ(run_ciso({"pack", path_text(folder.at("in")), "-o", out, "-q"}).code, 0);
    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    const auto extracted = tree_of(folder.at("x"));
    // The files under lib appear a second time in full under lib-link, and libx.so has the bytes
    // of libx.so.1. Folders end in a slash and have no content.
    const std::map<std::string, std::string> expected = {
        {"chain.txt", "data"},
        {"lib/", ""},
        {"lib/deep/", ""},
        {"lib/deep/data.txt", "data"},
        {"lib/libx.so", random_bytes(50000, 1)},
        {"lib/libx.so.1", random_bytes(50000, 1)},
        {"lib-link/", ""},
        {"lib-link/deep/", ""},
        {"lib-link/deep/data.txt", "data"},
        {"lib-link/libx.so", random_bytes(50000, 1)},
        {"lib-link/libx.so.1", random_bytes(50000, 1)},
    };
    EXPECT_EQ(extracted, expected);
    for (const auto& [name, bytes] : extracted)
        EXPECT_FALSE(fs::is_symlink(folder.at("x/" + name))) << name;
}

// Identical files are stored once, each keeping its bytes; different files of one size are not.
TEST(CisoFolderImage, IdenticalFilesShareTheirData) {
    constexpr size_t size = 300000;
    TestFolder folder;
    folder.make_directories("one");
    folder.make_file("one/a.dll", random_bytes(size, 7));
    // The baseline: a folder with a single copy of the data, whose image size the larger folder is
    // measured against.
    folder.make_directories("many/x86");
    folder.make_directories("many/x64");
    for (const char* name : {"many/a.dll", "many/x86/a.dll", "many/x64/A copy.dll"})
        folder.make_file(name, random_bytes(size, 7));
    // With the hard link, four names in "many" carry the same bytes: three separate copies and a
    // second name for one of them.
    fs::create_hard_link(folder.at("many/a.dll"), folder.at("many/hard.dll"));
    folder.make_file("many/other.dll", random_bytes(size, 8));  // same size, other bytes
    const u64 alone = image_size_of(folder.at("one"));
    const u64 shared = image_size_of(folder.at("many"));
    // One more file's data (other.dll) and a few sectors of directory records.
    EXPECT_GT(shared, alone + size);
    // other.dll fills 147 sectors, 301056 bytes, which is already more than the lower bound of
    // 300000. The upper bound is 300000 + 32768 = 332768, leaving 31712 bytes for directory
    // records. One more stored copy of the shared data would exceed it by far.
    EXPECT_LT(shared, alone + size + 16 * 2048) << alone << " " << shared;

    const std::string out = path_text(folder.at("many.ciso"));
    ASSERT_EQ(run_ciso({"pack", path_text(folder.at("many")), "-o", out, "-q"}).code, 0);
    ASSERT_EQ(run_ciso({"extract", out, path_text(folder.at("x"))}).code, 0);
    EXPECT_EQ(tree_of(folder.at("x")), tree_of(folder.at("many")));
}

// File data lies in the image with ELF files first, in the walk's order, then by extension and
// name, whatever folders the files are in.
TEST(CisoFolderImage, FilesLieInOrderOfKind) {
    TestFolder folder;
    const char* names[] = {"z/a.txt", "b.BIN", "c.txt",       "y/d.bin", "e",    "y/.hidden",
                           "f.Txt",   "y/run", "z/libx.so.1", "a-tool",  "g.so", "h.bin"};
    // The ELF files; g.so only bears the name of one, h.bin starts with three bytes of the magic.
    const std::set<std::string> elf = {"y/run", "z/libx.so.1", "a-tool"};
    folder.make_directories("in/y");
    folder.make_directories("in/z");
    for (unsigned i = 0; i < std::size(names); ++i) {
        // The seed depends on the index, so each file has distinct bytes by which it can be found
        // in the image later.
        std::string bytes = random_bytes(5000, 100 + i);
        // The first byte of the magic is written in octal because an octal escape ends after three
        // digits. A hexadecimal one would take the following "E" as a further digit.
        if (elf.count(names[i]) != 0) bytes.replace(0, 4, "\177ELF");
        if (names[i] == std::string("h.bin")) bytes.replace(0, 4, "\177ELx");
        folder.make_file(std::string("in/") + names[i], bytes);
    }
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(folder_image_open(folder.wide("in"), "X", {}, &image, &problem), 0u) << problem;
    const std::string bytes = image_of(*image);
    image->destroy();
    std::vector<std::pair<size_t, std::string>> placed;
    for (unsigned i = 0; i < std::size(names); ++i) {
        // The first four bytes may have been replaced by a magic, so the search uses the 4996
        // bytes behind them. Every position found is thus 4 past the start of its file, which
        // leaves the order unchanged.
        const size_t at = bytes.find(random_bytes(5000, 100 + i).substr(4));
        ASSERT_NE(at, std::string::npos) << names[i];
        placed.emplace_back(at, names[i]);
    }
    // Pairs compare by their first member, so this sorts the names by position in the image.
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> order;
    for (const auto& [at, name] : placed) order.push_back(name);
    // ELF files in the walk's order (each folder's entries in byte order, "a-tool" before "b.BIN"
    // and "y" before "z"); then no extension (".hidden" is a name, not an extension), bin, so,
    // txt.
    const std::vector<std::string> expected = {"a-tool", "y/run",   "z/libx.so.1", "y/.hidden",
                                               "e",      "b.BIN",   "y/d.bin",     "h.bin",
                                               "g.so",   "z/a.txt", "c.txt",       "f.Txt"};
    // Case is ignored in extensions, which puts b.BIN with the bin files and f.Txt with the txt
    // files. Within a group the file name counts and not the path: z/a.txt comes before c.txt
    // although "z" sorts behind "c".
    EXPECT_EQ(order, expected);
}

// A file or folder the tool cannot read fails the pack, naming it; nothing is written. Root
// reads everything, so the pack then runs as nobody.
TEST(CisoFolderImage, UnreadableEntriesFailThePack) {
    // One run has a file that cannot be read, the other a folder that cannot be entered. Each run
    // gets a fresh folder, so only one entry is locked at a time.
    for (const char* locked : {"in/a/secret.txt", "in/a/closed"}) {
        TestFolder folder;
        folder.make_directories("in/a/closed");
        folder.make_file("in/a/secret.txt", "secret");
        folder.make_file("in/a/closed/inside.txt", "inside");
        folder.make_directories("out");
        // The other user must be able to write here. Otherwise the pack could fail on its output,
        // and the locked entry would not be what is tested.
        fs::permissions(folder.at("out"), fs::perms::all);
        fs::permissions(folder.at(locked), fs::perms::none);
        const std::string as_nobody =
            geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        int status = -1;
        // 2>&1 sends the error line into the returned text. The macro is a string literal, joined
        // with the literal behind it before the + operators apply.
        const std::string err =
            command_output(as_nobody + KV_CISO_BINARY " pack '" + path_text(folder.at("in")) +
                               "' -o '" + path_text(folder.at("out/x.ciso")) + "' -q 2>&1",
                           &status);
        EXPECT_EQ(status, 1) << err;
        // Drops "in/", since messages name entries relative to the packed folder: "in/a/closed"
        // becomes "a/closed".
        const std::string name = std::string(locked).substr(3);
        EXPECT_NE(err.find("\"" + name + "\" (Permission denied)"), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(folder.at("out")));
        // Gives the owner access again before the test folder goes out of scope, because a user
        // other than root can neither list nor empty a folder without permissions.
        fs::permissions(folder.at(locked), fs::perms::owner_all);
    }
}

// A file that changes between the check and the writing stops the image instead of being cut
// or padded with zeros, and the failure names it.
TEST(CisoFolderImage, AFileChangedWhilePackedFailsTheRead) {
    TestFolder folder;
    folder.make_directories("in");
    folder.make_file("in/shrinks.bin", random_bytes(100000, 3));
    FolderImage* image = nullptr;
    std::string problem;
    ASSERT_EQ(folder_image_open(folder.wide("in"), "X", {}, &image, &problem), 0u) << problem;
    // The image was opened, and its layout fixed, while the file had 100000 bytes. Now only 10 are
    // left to fill that space.
    fs::resize_file(folder.at("in/shrinks.bin"), 10);
    u64 size = 0;
    image->size(&size);
    std::string bytes(read_size, '\0');
    err_t error = 0;
    // The loop ends at the first error. Which read reports it is left open: the test only requires
    // that one fails before the image ends.
    for (u64 at = 0; at < size && error == 0; at += read_size)
        error = image->read(at, bytes.data(), u32(std::min<u64>(read_size, size - at)));
    EXPECT_NE(error, 0u);
    // The problem text is fetched from the image itself, so it has to be read before destroy().
    EXPECT_NE(image->read_problem().find("shrinks.bin"), std::string::npos)
        << image->read_problem();
    image->destroy();
}

// What the image cannot carry as it is fails the pack, naming the entry, and writes nothing.
TEST(CisoFolderImage, RefusesWhatTheImageCannotCarry) {
    namespace fs = std::filesystem;
    // One refusal: "shows" labels it in test output, "make" adds the offending entry to a folder
    // that would otherwise pack, and "message" must appear somewhere in the error output.
    struct Case {
        const char* shows;
        std::function<void(const TestFolder&)> make;
        std::string message;
    };
    // One byte over the limit of 207.
    const std::string long_name(208, 'n');
    const Case cases[] = {
        {"a link to a folder above it",
         [](const TestFolder& f) { fs::create_directory_symlink("..", f.at("in/a/up")); },
         "\"a/up\" (a symbolic link to \"..\") leads back to a folder that holds it"},
        {"a link to the folder itself",
         [](const TestFolder& f) { fs::create_directory_symlink(".", f.at("in/a/here")); },
         "\"a/here\" (a symbolic link to \".\") leads back to a folder that holds it"},
        {"a link out of the folder",
         [](const TestFolder& f) { fs::create_symlink("../outside", f.at("in/out")); },
         "\"out\" (a symbolic link to \"../outside\") points out of the folder"},
        {"a link to nothing",
         [](const TestFolder& f) { fs::create_symlink("nothing", f.at("in/gone")); },
         "\"gone\" (a symbolic link to \"nothing\") points to nothing"},
        {"a loop of links",
         [](const TestFolder& f) {
             // The two links point at each other, so following either one never reaches a file.
             fs::create_symlink("l2", f.at("in/l1"));
             fs::create_symlink("l1", f.at("in/l2"));
         },
         "\"l1\" (a symbolic link to \"l2\") is a loop of links"},
        {"a named pipe",
         [](const TestFolder& f) { mkfifo(path_text(f.at("in/a/pipe")).c_str(), 0644); },
         "\"a/pipe\" is not a file, folder or symbolic link"},
        {"a name that is not UTF-8", [](const TestFolder& f) { f.make_file("in/a/bad\xFFname"); },
         "the name of \"a/bad\\xFFname\" is not UTF-8 text"},
        {"a name longer than 207 bytes",
         [&](const TestFolder& f) { f.make_file("in/" + long_name); },
         "the name of \"" + long_name + "\" is longer than 207 bytes"},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        folder.make_directories("in/a");
        folder.make_file("in/a/file.txt", "kept");
        // This file lies beside "in", so the link to "../outside" has an existing target. That
        // case is therefore refused for leaving the folder and not for pointing to nothing.
        folder.make_file("outside", "not ours");
        c.make(folder);
        const std::string out = path_text(folder.at("out.ciso"));
        const CisoResult packed = run_ciso({"pack", path_text(folder.at("in")), "-o", out, "-q"});
        EXPECT_EQ(packed.code, 1) << c.shows;
        EXPECT_NE(packed.err.find(c.message), std::string::npos) << c.shows << ": " << packed.err;
        EXPECT_FALSE(fs::exists(folder.at("out.ciso"))) << c.shows;
    }
}

}  // namespace
