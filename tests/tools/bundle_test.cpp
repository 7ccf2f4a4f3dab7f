// ciso bundle run in-process: the tree image bundled into small stubs made by the PE fixture
// builder, read back by info, list, extract and verify, and by the resource reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/base/test_folder.h"
#include "tests/pe/pe_fixture_test_support.h"
#include "tests/tools/ciso_run.h"
#include "tools/ciso/stub_file.h"
#include "tools/pe/launcher_stub.h"
#include "usertext/user_text.h"

namespace {

namespace fs = std::filesystem;

// The same tree twice: the image is what gets bundled, and the folder is what extracted files are
// compared with.
const fs::path tree_folder = fs::u8path(KV_CISO_TREE);
const std::string tree_image = KV_CISO_TREE_IMAGE;
// The braces keep the three words of the title together as one argument of the text command.
const std::string script = "text error_corrupt_title {Setup Media Damaged}\n";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Binary mode keeps line ends as given, which matters for scripts whose errors are reported by
// byte offset. The temporary stream closes at the end of the statement, so the file is complete
// before the tool opens it.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string write_stub(const TestFolder& folder, const std::string& name,
                       const std::vector<u8>& bytes) {
    write_bytes(folder.at(name), std::string(bytes.begin(), bytes.end()));
    return path_text(folder.at(name));
}

// A stub without resources, its resource section last.
std::string plain_stub(const TestFolder& folder) {
    // The name is fixed and an existing file is overwritten with the same bytes, so a test may
    // call this again in one folder, as the loop over hash options does.
    return write_stub(folder, "stub.exe", fixture_stub({}, true).build());
}

// The tree's root holds no program: readme.txt stands in for the installer, unless the options
// name another.
CisoResult bundle(const std::string& stub, const std::string& out,
                  std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"bundle", "--stub",       stub, tree_image,  "-o",        out,
                                     "-q",     "--block-size", "2K", "--run-exe", "readme.txt"};
    args.insert(args.end(), options.begin(), options.end());
    return run_ciso(args);
}

// Checks a bundled program through verify, extract and list. The ASSERT inside leaves only this
// helper when extraction fails; the calling test goes on, with the failure recorded.
void expect_reads_as_the_tree(const std::string& setup, const TestFolder& folder) {
    const CisoResult verified = run_ciso({"verify", setup});
    EXPECT_EQ(verified.code, 0) << verified.err;
    // The random suffix is meant to keep a second call in the same folder, as in a loop over
    // layouts, from extracting into the first call's files.
    const fs::path target = folder.at("extracted-" + std::to_string(std::rand()));
    const CisoResult extracted = run_ciso({"extract", setup, path_text(target)});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(tree_of(target), tree_of(tree_folder));
    EXPECT_TRUE(has(run_ciso({"list", setup}).out, "docs/guide.txt\n"));
}

// In one file, and with --split: the blocks in the parts beside it, the index in the
// executable.
TEST(CisoBundle, SettingsAndContainerReadBack) {
    TestFolder folder;
    const std::string stub = plain_stub(folder);
    write_bytes(folder.at("texts.scf"), script);
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "one file");
        const std::string setup = path_text(folder.at(split ? "split.exe" : "setup.exe"));
        std::vector<std::string> options = {"--run-exe",
                                            "README.TXT",
                                            "--use-stderr",
                                            "--verify-media",
                                            "--wait-all",
                                            "--usertext",
                                            path_text(folder.at("texts.scf"))};
        if (split) options.insert(options.end(), {"--split", "8K"});
        const CisoResult bundled = bundle(stub, setup, options);
        ASSERT_EQ(bundled.code, 0) << bundled.err;
        EXPECT_EQ(bundled.err, "");
        EXPECT_EQ(fs::exists(setup + ".001"), split);

        const CisoResult info = run_ciso({"info", setup});
        EXPECT_EQ(info.code, 0) << info.err;
        for (const char* line : {split ? "  layout        in an executable, in parts\n"
                                       : "  layout        in an executable\n",
                                 "launcher settings:\n", "  RUN_EXE                README.TXT\n",
                                 "  USE_STDERR             on\n", "  REQUIRE_ADMINISTRATOR  off\n",
                                 "  VERIFY_MEDIA           on\n", "  WAIT_ALL               on\n",
                                 "  usertext               a translation script, "})
            EXPECT_TRUE(has(info.out, line)) << line << " in\n" << info.out;
        expect_reads_as_the_tree(setup, folder);
    }

    // The script travels packed; the launcher's reader finds what the tool wrote.
    std::vector<u8> head;
    ASSERT_EQ(launcher_head_read(folder.at("setup.exe").u16string(), &head), 0u);
    kv_mp_c pool;
    LauncherStubSettings settings{};
    ASSERT_EQ(launcher_stub_read(head.data(), u32(head.size()), pool, &settings), 0u);
    EXPECT_EQ(std::u16string(settings.run_exe), u"README.TXT");
    EXPECT_GT(settings.translation_script_size, 13u);
}

// Settings the stub carried are replaced by the ones given, and absent ones are removed.
TEST(CisoBundle, SettingsNotGivenAreRemoved) {
    TestFolder folder;
    const std::string first = path_text(folder.at("first.exe"));
    ASSERT_EQ(bundle(plain_stub(folder), first,
                     {"--run-exe", "Readme.txt", "--require-administrator", "--use-stderr"})
                  .code,
              0);
    // A configured stub is a stub again once its container is dropped.
    const std::string second = path_text(folder.at("second.exe"));
    const CisoResult again = bundle(first, second, {"--force"});
    ASSERT_EQ(again.code, 0) << again.err;
    const std::string info = run_ciso({"info", second}).out;
    for (const char* line :
         {"  RUN_EXE                readme.txt\n", "  USE_STDERR             off\n",
          "  REQUIRE_ADMINISTRATOR  off\n", "  usertext               none\n"})
        EXPECT_TRUE(has(info, line)) << line << " in\n" << info;
    expect_reads_as_the_tree(second, folder);
}

// carrier.exe is a finished bundle used as a stub. Without --force it is refused with code 1 and
// no output; with --force its container is dropped, which the tool reports. Both programs come
// from the same image and options, so a container left inside the new one would show as a larger
// file.
TEST(CisoBundle, AStubCarryingAContainerNeedsForce) {
    TestFolder folder;
    const std::string carrier = path_text(folder.at("carrier.exe"));
    ASSERT_EQ(bundle(plain_stub(folder), carrier).code, 0);
    const std::string setup = path_text(folder.at("setup.exe"));

    const CisoResult refused = bundle(carrier, setup);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "ciso: bundle: " + carrier +
                               ": the stub already carries a container or other data behind its "
                               "sections (use --force to drop it)\n");
    EXPECT_FALSE(fs::exists(setup));

    const CisoResult forced = bundle(carrier, setup, {"--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(forced.err, "ciso: bundle: " + carrier +
                              ": the data behind the stub's sections was dropped (--force)\n");
    // One container, not the old one behind the new: the new one starts behind the sections.
    EXPECT_EQ(fs::file_size(setup), fs::file_size(carrier));
    expect_reads_as_the_tree(setup, folder);
}

TEST(CisoBundle, Failures) {
    TestFolder folder;
    write_bytes(folder.at("not-a-stub.exe"), std::string(4096, 'x'));
    const std::string setup = path_text(folder.at("setup.exe"));
    // Code 2 stands for a command line that is incomplete, such as one with no output or an empty
    // --stub=, and code 1 for a file that cannot be read or found.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"bundle", tree_image}, 2, "ciso: bundle: no output given (-o SETUP.exe)\n"},
        {{"bundle", "--stub=", tree_image, "-o", setup},
         2,
         "ciso: bundle: no stub given (--stub LAUNCHER.exe)\n"},

        {{"bundle", "--stub", path_text(folder.at("absent.exe")), tree_image, "-o", setup},
         1,
         "absent.exe: cannot read (error 2, file not found)\n"},
        {{"bundle", "--stub", plain_stub(folder), tree_image, "-o", setup, "--usertext",
          path_text(folder.at("absent.scf"))},
         1,
         "absent.scf: cannot read (error 2, file not found)\n"},
        // Without --stub: the one installed beside the tool, which the test binary lacks.
        {{"bundle", tree_image, "-o", setup},
         1,
         "launcher.exe: no launcher stub installed there (name one with --stub)\n"},
    };
    for (const auto& c : cases) {
        const CisoResult r = run_ciso(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // The message is searched for, not compared whole, because the path of the test folder
        // stands in front of names such as absent.exe and differs from run to run.
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_FALSE(fs::exists(setup));
    }

    // The stub is an input that the program must not replace.
    const std::string stub = plain_stub(folder);
    // --force does not lift this refusal. The bytes are read before the run and compared after it,
    // since an error message alone would not prove that the stub was left as it was.
    const std::string stub_bytes = file_bytes(stub);
    const CisoResult over_stub = bundle(stub, stub, {"--force"});
    EXPECT_EQ(over_stub.code, 1);
    EXPECT_EQ(over_stub.err, "ciso: bundle: " + stub +
                                 ": is the stub, which the output would destroy; name another "
                                 "output\n");
    EXPECT_EQ(file_bytes(stub), stub_bytes);
}

// What cannot make a working program is refused before anything is written: a stub that is no
// launcher or one whose container the launcher would not find, a RUN_EXE that is no file in the
// image's root, a translation script that is no script. Each names what is wrong; a script's own
// errors come first.
TEST(CisoBundle, RefusedBeforeWriting) {
    TestFolder folder;
    const std::string stub = plain_stub(folder);
    PeFixture other = fixture_stub({}, true);
    other.sections[0].data.assign(0x300, 0xC3);  // the same program without the launcher's texts
    const std::string other_stub = write_stub(folder, "other.exe", other.build());
    PeFixture wide = fixture_stub({}, true);
    wide.plus = true;
    const std::string wide_stub = write_stub(folder, "wide.exe", wide.build());
    // Alignments the resource writer could edit but a reader refuses to place a container in.
    PeFixture sparse = fixture_stub({}, true);
    sparse.section_alignment = 0x8000;
    const std::string sparse_stub = write_stub(folder, "sparse.exe", sparse.build());
    PeFixture coarse = fixture_stub({}, true);
    coarse.file_alignment = coarse.section_alignment = 0x8000;
    const std::string coarse_stub = write_stub(folder, "coarse.exe", coarse.build());
    const std::string alignments =
        ": the launcher finds its container only in a program whose alignments are powers of "
        "two from 4 to 16384\n";
    const auto write_script = [&](const std::string& name, const std::string& text) {
        write_bytes(folder.at(name), text);
        return path_text(folder.at(name));
    };
    const std::string setup = path_text(folder.at("setup.exe"));
    const std::string not_launcher =
        ": not a launcher stub (a 32-bit Windows program with the launcher's message texts): "
        "name the launcher.exe of a ciso build\n";
    const std::string root_only =
        "ciso: bundle: run-exe must name a file in the image's root, "
        "without a folder, not '";
    const struct {
        std::string stub;
        std::vector<std::string> options;
        int code;
        std::string err;  // the whole of standard error, or its first line for usage errors
    } cases[] = {
        {other_stub, {}, 1, "ciso: bundle: " + other_stub + not_launcher},
        {wide_stub, {}, 1, "ciso: bundle: " + wide_stub + not_launcher},
        {sparse_stub,
         {},
         1,
         "ciso: bundle: " + sparse_stub + ": file alignment 512 and section alignment 32768" +
             alignments},
        {coarse_stub,
         {},
         1,
         "ciso: bundle: " + coarse_stub + ": file alignment 32768 and section alignment 32768" +
             alignments},
        {stub, {"--run-exe", "/readme.txt"}, 2, root_only + "/readme.txt'"},
        {stub, {"--run-exe", "..\\readme.txt"}, 2, root_only + "..\\readme.txt'"},
        {stub, {"--run-exe", "docs/guide.txt"}, 2, root_only + "docs/guide.txt'"},
        {stub, {"--run-exe", "C:readme.txt"}, 2, root_only + "C:readme.txt'"},
        {stub, {"--run-exe", ".."}, 2, root_only + "..'"},
        {stub,
         {"--run-exe",
          "r\xc3\xa9"
          "adme.txt"},
         2,
         "ciso: bundle: run-exe must be a file name in printable ASCII, not 'r\xc3\xa9"
         "adme.txt'"},
        {stub, {"--run-exe="}, 2, "ciso: bundle: run-exe needs the name of the installer"},
        {stub,
         {"--run-exe", "nul.exe"},
         2,
         "ciso: bundle: run-exe 'nul.exe': a device name on Windows, which no file can have"},
        {stub,
         {"--run-exe", "setup.exe"},
         1,
         "ciso: bundle: " + tree_image +
             ": no file 'setup.exe' in the image's root for the launcher to run (--run-exe "
             "names it); nothing written\n"},
        {stub,
         {"--run-exe", "docs"},
         1,
         "ciso: bundle: " + tree_image +
             ": no file 'docs' in the image's root for the launcher to run (--run-exe names it); "
             "nothing written\n"},
        {stub,
         {"--usertext", write_script("empty.scf", "")},
         1,
         "ciso: bundle: " + path_text(folder.at("empty.scf")) + ": is empty\n"},
        {stub,
         {"--usertext", write_script("blank.scf", "\xef\xbb\xbf \r\n\t\n")},
         1,
         "ciso: bundle: " + path_text(folder.at("blank.scf")) + ": is empty\n"},
        {stub,
         {"--usertext", write_script("latin1.scf",
                                     "text verify_title Pr\xfc"
                                     "fen\n")},
         1,
         "ciso: bundle: " + path_text(folder.at("latin1.scf")) + ": is not UTF-8 text (byte 20)\n"},
        {stub,
         {"--usertext", write_script("overlong.scf", "text a \xc0\xaf\n")},
         1,
         "ciso: bundle: " + path_text(folder.at("overlong.scf")) +
             ": is not UTF-8 text (byte 7)\n"},
        {stub,
         {"--usertext", write_script("zero.scf", std::string("text a b\0text c d\n", 19))},
         1,
         "ciso: bundle: " + path_text(folder.at("zero.scf")) +
             ": holds a zero byte at offset 8, where the launcher stops reading it\n"},
        {stub,
         {"--usertext", write_script("brace.scf",
                                     "text verify_title {Pr\xc3\xbc"
                                     "fen\n")},
         1,
         "ciso: bundle: " + path_text(folder.at("brace.scf")) +
             ": ERROR SCF: Unmatched open brace.\n"
             "ciso: bundle: " +
             path_text(folder.at("brace.scf")) + ": writes 1 error when the launcher runs it\n"},
        {stub,
         {"--usertext", write_script("unknown.scf", "text a b\ntxet c d\n")},
         1,
         "ciso: bundle: " + path_text(folder.at("unknown.scf")) +
             ": ERROR SCF: Unknown command \"txet\".\n"
             "ciso: bundle: " +
             path_text(folder.at("unknown.scf")) + ": writes 1 error when the launcher runs it\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = c.options;
        options.push_back("--force");  // which changes none of this
        const CisoResult r = bundle(c.stub, setup, options);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 2) {
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(fs::exists(setup)) << c.err;
    }
    for (const std::string& name : names_in(folder.root()))
        EXPECT_TRUE(name.ends_with(".scf") || name == "stub.exe" || name == "other.exe" ||
                    name == "wide.exe" || name == "sparse.exe" || name == "coarse.exe")
            << name;

    // Without --run-exe the launcher runs autorun.exe, which the tree lacks.
    const CisoResult unnamed = run_ciso({"bundle", "--stub", stub, tree_image, "-o", setup, "-q"});
    EXPECT_EQ(unnamed.code, 1);
    EXPECT_EQ(unnamed.err, "ciso: bundle: " + tree_image +
                               ": no file 'autorun.exe' in the image's root for the launcher to "
                               "run (--run-exe names it); nothing written\n");
    EXPECT_FALSE(fs::exists(setup));
}

// A script with two languages, as the docs show it, passes as it stands.
TEST(CisoBundle, TheDocumentedScriptPasses) {
    TestFolder folder;
    const std::string docs = file_bytes(fs::u8path(KV_CISO_DOCS));
    const std::string start = "```scf\n";
    const size_t at = docs.find(start);
    ASSERT_NE(at, std::string::npos) << "no scf example in docs/ciso.md";
    const size_t end = docs.find("```", at + start.size());
    write_bytes(folder.at("texts.scf"), docs.substr(at + start.size(), end - at - start.size()));
    const std::string setup = path_text(folder.at("setup.exe"));
    const CisoResult r =
        bundle(plain_stub(folder), setup, {"--usertext", path_text(folder.at("texts.scf"))});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Run as the launcher runs it: German for the German languages, English for the others.
    const std::string text = file_bytes(folder.at("texts.scf"));
    for (const auto& [language, caption] : {std::pair{u"DEU", u"Installationsmedium beschädigt"},
                                            std::pair{u"DES", u"Installationsmedium beschädigt"},
                                            std::pair{u"FRA", u"Setup media damaged"}}) {
        UserTextTestRestart();
        EXPECT_EQ(UserTextAddData(nullptr, language, text.data(), u32(text.size())), 0);
        kv_mp_c pool;
        EXPECT_EQ(std::u16string(UserTextGet(pool, ut_key_error_corrupt_title)), caption);
    }
    UserTextTestRestart();
}

// In a split program the blocks lie in the siblings from .000 on and the program holds the
// last part: a missing sibling is named by its part number.
TEST(CisoBundle, SplitProgramWithAPartMissing) {
    TestFolder folder;
    const std::string setup = path_text(folder.at("setup.exe"));
    // With store the blocks are not compressed, so the number of 16K parts does not depend on how
    // well the tree packs.
    ASSERT_EQ(bundle(plain_stub(folder), setup, {"--method", "store", "--split", "16K"}).code, 0);
    const std::string info = run_ciso({"info", setup}).out;
    const size_t at = info.find("  parts         ");
    ASSERT_NE(at, std::string::npos) << info;
    // 16 is the length of the label searched for above, padding included; what follows it up to
    // the end of the line is the number of parts.
    const std::string parts = info.substr(at + 16, info.find('\n', at) - at - 16);
    // At least three parts are needed for .001 to exist: .000, .001 and the program, which is the
    // last. With two there would be only .000 beside the program.
    ASSERT_GE(std::stoi(parts), 3);
    fs::remove(folder.at("setup.exe.001"));
    const CisoResult verified = run_ciso({"verify", setup});
    EXPECT_EQ(verified.code, 1);
    // Siblings count from .000 while part numbers count from 1, so .001 is reported as part 2. The
    // text ends before the block number, and only this much of the error is compared, so the test
    // does not fix which block fails first.
    const std::string head = "ciso: verify: " + setup + ": part 2 of " + parts + " (" + setup +
                             ".001) is missing (error 38, end of data) at block ";
    EXPECT_EQ(verified.err.substr(0, head.size()), head) << verified.err;
}

// Parts of a signed program are trusted through their SHA-256 hashes only: bundle warns when a
// split program gets other hashes, and only then.
TEST(CisoBundle, SplitWithoutSha256Warns) {
    TestFolder folder;
    const std::string warning =
        "ciso: bundle: parts without SHA-256 hashes are refused once "
        "SETUP.exe is signed (sign it only with --hash sha256)\n";
    const struct {
        std::vector<std::string> options;
        bool warns;
    } cases[] = {
        {{"--split", "16K", "--hash", "crc32"}, true},
        {{"--split", "16K", "--hash", "none"}, true},
        {{"--split", "16K"}, false},
        {{"--hash", "crc32"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string setup = path_text(folder.at("setup" + std::to_string(n++) + ".exe"));
        const CisoResult r = bundle(plain_stub(folder), setup, c.options);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.warns ? warning : "") << c.options[0] << " " << c.options[1];
    }
}

// Only text is worked on, so none of these folders has to exist, and both styles of path are tried
// on every platform. The separator follows the folder given. beside_tool_stub_path appends the
// file name, while installed_stub_path replaces the last folder: /usr/local/bin becomes
// /usr/local, then share/ciso/launcher.exe is added.
TEST(CisoBundle, InstalledStubPath) {
    EXPECT_EQ(beside_tool_stub_path(u"C:\\Tools\\ciso"), u"C:\\Tools\\ciso\\launcher.exe");
    EXPECT_EQ(beside_tool_stub_path(u"/opt/ciso"), u"/opt/ciso/launcher.exe");
    EXPECT_EQ(installed_stub_path(u"/usr/local/bin"), u"/usr/local/share/ciso/launcher.exe");
    EXPECT_EQ(installed_stub_path(u"C:\\Tools\\ciso\\bin"),
              u"C:\\Tools\\ciso\\share\\ciso\\launcher.exe");
}

}  // namespace

// Reproducible bundles are equal byte for byte whatever the threads, fresh ones are not; and
// unpack gives back the image packed, from one file or with its parts beside it.
TEST(CisoBundle, ReproducibleAndUnpacked) {
    TestFolder folder;
    const std::string stub = plain_stub(folder);
    const std::string image = file_bytes(fs::u8path(tree_image));
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "one file");
        // Added to the options of all three bundles in a round, so that they differ only in
        // --reproducible and the thread count.
        const std::vector<std::string> layout =
            split ? std::vector<std::string>{"--split", "64K", "--method", "store"}
                  : std::vector<std::string>{};
        // The prefix keeps the two rounds' files apart in the shared folder. EXPECT is used
        // because a gtest ASSERT cannot return from a lambda that yields a value.
        auto made = [&](const std::string& name, std::vector<std::string> options) {
            options.insert(options.end(), layout.begin(), layout.end());
            const std::string setup = path_text(folder.at((split ? "split-" : "") + name));
            const CisoResult result = bundle(stub, setup, options);
            EXPECT_EQ(result.code, 0) << result.err;
            return setup;
        };
        const std::string first = made("first.exe", {"--reproducible", "--threads", "1"});
        const std::string second = made("second.exe", {"--reproducible", "--threads", "3"});
        const std::string fresh = made("fresh.exe", {});
        EXPECT_EQ(file_bytes(fs::u8path(first)), file_bytes(fs::u8path(second)));
        // Guards the comparison above: if --reproducible had no effect and plain bundles were
        // equal anyway, that one would pass without proving anything.
        EXPECT_NE(file_bytes(fs::u8path(first)), file_bytes(fs::u8path(fresh)));
        // With --split the blocks lie outside the executable, so equal executables would not show
        // that the stored data is equal too; the first sibling is compared as well.
        if (split) {
            ASSERT_TRUE(fs::exists(fs::u8path(first + ".000")));
            EXPECT_EQ(file_bytes(fs::u8path(first + ".000")),
                      file_bytes(fs::u8path(second + ".000")));
        }

        const std::string unpacked = path_text(folder.at("unpacked.iso"));
        // Both rounds write the same unpacked.iso, so the second one needs --force to replace it.
        // The input is the program made with three threads, and its image must match the original
        // byte for byte.
        const CisoResult result = run_ciso({"unpack", second, "-o", unpacked, "--force", "-q"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(file_bytes(fs::u8path(unpacked)), image);
    }
}
