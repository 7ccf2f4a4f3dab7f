#include "tests/faults/scenarios.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include "base/dir_list.h"
#include "base/known_folder.h"
#include "base/process_facts.h"
#include "isofs/open_media.h"
#include "launcher/launcher_flow.h"
#include "tests/fixtures/extract_fixture.h"
#include "tests/launcher/stderr_capture.h"
#include "tests/launcher/test_resources.h"
#include "tests/support/idle_process_launcher.h"
#include "tests/tools/ciso_run.h"
#include "tools/pe/lzmafile.h"

namespace fs = std::filesystem;

namespace {

using extract_fixture::Node;

void add_nodes(std::map<std::string, std::string>& tree, const std::string& prefix,
               const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        const std::string name = prefix + utf8(node.name);
        if (node.directory) {
            tree[name + "/"] = "";
            add_nodes(tree, name + "/", node.children);
        } else {
            tree[name] = node.bytes;
        }
    }
}

std::string text(const fs::path& path) { return path_text(path); }

// The sources by name with their size and modification time: what no run may change.
std::map<std::string, std::string> source_marks(const fs::path& folder) {
    std::map<std::string, std::string> marks;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        stat(entry.path().c_str(), &st);
        marks[text(entry.path().filename())] = entry.is_directory()
                                                   ? "folder"
                                                   : std::to_string(st.st_size) + "@" +
                                                         std::to_string(st.st_mtim.tv_sec) + "." +
                                                         std::to_string(st.st_mtim.tv_nsec);
    }
    return marks;
}

std::map<std::string, std::string> outputs_named(const fs::path& folder,
                                                 const std::string& prefix) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = text(entry.path().filename());
        if (name.rfind(prefix, 0) == 0) files[name] = file_bytes(entry.path());
    }
    return files;
}

std::vector<std::string> pack_args(const SweepFixture& fixture, bool split) {
    std::vector<std::string> args{"pack",         text(fixture.image),
                                  "-o",           text(fixture.folder / "new.ciso"),
                                  "--block-size", "64K",
                                  "--method",     "lzma",
                                  "--level",      "0",
                                  "--threads",    "2"};
    if (split) args.insert(args.end(), {"--split", "256K"});
    return args;
}

// The first line of a run's error output that names an error, with the fixture's folder taken
// out.
std::string first_line(const std::string& lines, const SweepFixture& fixture) {
    const size_t error = lines.find("error ");
    if (error == std::string::npos) return "";
    const size_t start =
        lines.rfind('\n', error) == std::string::npos ? 0 : lines.rfind('\n', error) + 1;
    std::string line = lines.substr(start, lines.find('\n', start) - start);
    const std::string folder = text(fixture.folder);
    for (size_t at; (at = line.find(folder)) != std::string::npos;)
        line.replace(at, folder.size(), "F");
    return line;
}

// Every "error N" of a run's messages agrees with what failed: 14 when memory ran out, and
// some code in any case.
void expect_codes(const std::string& lines, const Expectation& expected) {
    bool any = false;
    for (size_t at = lines.find("error "); at != std::string::npos;
         at = lines.find("error ", at + 1)) {
        const char* digits = lines.c_str() + at + 6;
        char* end = nullptr;
        const long number = std::strtol(digits, &end, 10);
        if (end == digits) continue;
        any = true;
        EXPECT_NE(number, 0) << lines;
        if (expected.out_of_memory) {
            EXPECT_EQ(number, err::out_of_memory) << lines;
        }
    }
    if (!expected.persistent) {
        EXPECT_TRUE(any) << "no error code in: " << lines;
    }
}

}  // namespace

const SweepFixture& SweepFixture::get() {
    static SweepFixture fixture;
    return fixture;
}

SweepFixture::SweepFixture() {
    std::random_device random;
    // The tests' own folders stay where they were: TMPDIR comes before TEMP.
    setenv("TMPDIR", text(fs::temp_directory_path()).c_str(), 0);
    folder = fs::temp_directory_path() / ("kv-faults-" + std::to_string(random()));
    fs::create_directories(folder / "temp");
    // The launcher's temporary folder, before anything asks for it.
    setenv("TEMP", text(folder / "temp").c_str(), 1);
    EXPECT_EQ(utf8(known_folder(known_folder_temp)), text(folder / "temp"));

    std::vector<Node> nodes = extract_fixture::good_tree();
    for (Node& node : extract_fixture::good_large_file()) nodes.push_back(node);
    add_nodes(tree, "", nodes);
    image = folder / "disc.iso";
    const std::vector<u8> disc = extract_fixture::primary_and_joliet_image(nodes);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(disc.data()), std::streamsize(disc.size()));
    container = folder / "setup.ciso";
    const CisoResult packed =
        run_ciso({"pack", text(image), "-o", text(container), "--block-size", "64K", "-q"});
    EXPECT_EQ(packed.code, 0) << packed.err;

    for (bool split : {false, true}) {
        const CisoResult result = run_ciso(pack_args(*this, split));
        EXPECT_EQ(result.code, 0) << result.err;
        packs[split ? "split" : "one"] = outputs_named(folder, "new.ciso");
        for (const auto& [name, bytes] : packs[split ? "split" : "one"]) fs::remove(folder / name);
    }
    sources = source_marks(folder);
}

SweepFixture::~SweepFixture() {
    std::error_code error;
    fs::remove_all(folder, error);
}

namespace {

// The installer: records its arguments and whether every file of the disc is in place.
class SweepLauncher final : public IdleProcessLauncher {
public:
    // No reference before the system hands the launcher out (with one), so that a run that
    // never got it ends at 0 too.
    explicit SweepLauncher(err_t start_error) : start_error_(start_error) { references = 0; }

    err_t Start(const char16_t* const* argv) override {
        fault::Pause pause;
        for (u32 i = 0; argv[i] != nullptr; ++i) args.push_back(utf8(argv[i]));
        std::string program = args[0];
        for (char& c : program)
            if (c == '\\') c = '/';
        const fs::path dir = fs::path(program).parent_path();
        files_ok =
            fs::path(program).filename() == "Setup.exe" && tree_of(dir) == SweepFixture::get().tree;
        return start_error_;
    }
    u32 WaitExitCode() override { return installer_exit_code; }

    static constexpr u32 installer_exit_code = 7;
    std::vector<std::string> args;
    bool files_ok = false;

private:
    err_t start_error_;
};

class SweepSystem final : public LauncherSystem {
public:
    explicit SweepSystem(err_t start_error)
        : container_(SweepFixture::get().container.u16string()), launcher(start_error) {}

    bool is_user_admin() override { return true; }
    err_t open_media(const char16_t*, SeVolume** media) override {
        return OpenMedia(container_.c_str(), handle_invalid, handle_invalid, media);
    }
    err_t create_process_launcher(ProcessLauncher** created) override {
        launcher.references = 1;
        *created = &launcher;
        return err::success;
    }
    void message_box(const char16_t* caption, const char16_t* body) override {
        fault::Pause pause;
        boxes.push_back(utf8(caption != nullptr ? caption : u"<null>") + "|" +
                        utf8(body != nullptr ? body : u"<null>"));
    }
    err_t delete_tree(const char16_t* path) override {
        {
            fault::Pause pause;
            deleted.push_back(fs::path(utf8(path)));
        }
        return ::delete_tree(path);
    }

    // Drops what the last run recorded, memory included.
    void reset() {
        boxes = {};
        deleted = {};
        launcher.args = {};
        launcher.files_ok = false;
    }

private:
    std::u16string container_;

public:
    SweepLauncher launcher;
    std::vector<std::string> boxes;
    std::vector<fs::path> deleted;
};

// The translation script, as "usertext" of type "lzmafile".
std::vector<u8> script_resource() {
    constexpr char script[] =
        "text error_extracting_title {Auspacken fehlgeschlagen}\n"
        "text error_corrupt_title {Datentraeger beschaedigt}\n"
        "text error_embedded_command_failed {FEHLER %2: \"%1\" startet nicht.}\n";
    std::vector<u8> out(lzmafile_bound(sizeof script - 1));
    u32 produced = 0;
    EXPECT_EQ(lzmafile_encode(reinterpret_cast<const u8*>(script), sizeof script - 1, out.data(),
                              u32(out.size()), &produced),
              err::success);
    out.resize(produced);
    return out;
}

class LauncherScenario final : public Scenario {
public:
    explicit LauncherScenario(err_t start_error)
        : start_error_(start_error),
          script_(script_resource()),
          resources_{option_resource(u"RUN_EXE", u"Setup.exe"),
                     option_resource(u"USE_STDERR", u"1"),
                     option_resource(u"VERIFY_MEDIA", u"1"),
                     option_resource(u"REQUIRE_ADMINISTRATOR", u"1"),
                     {u"LZMAFILE", u"USERTEXT", script_.data(), u32(script_.size())}},
          system_(start_error) {}

    ~LauncherScenario() override { use_stderr = false; }

    void run() override {
        {
            fault::Pause pause;
            system_.reset();
            stderr_before_ = capture_.written().size();
        }
        const char16_t* const args[] = {u"setup.exe", u"a", u"b c", nullptr};
        result_ = launcher_main(system_, 3, args);
    }

    std::string judge(const fault::Tally& tally, const Expectation& expected) override {
        std::string outcome = judge_run(tally, expected);
        system_.reset();
        return outcome;
    }

private:
    std::string judge_run(const fault::Tally& tally, const Expectation& expected) {
        const SweepFixture& fixture = SweepFixture::get();
        const std::string diagnostics = capture_.written().substr(stderr_before_);
        const SweepLauncher& launcher = system_.launcher;
        EXPECT_EQ(launcher.references, 0);
        // An installer that started found every file in place.
        if (!launcher.args.empty()) {
            EXPECT_TRUE(launcher.files_ok) << "the installer started without its files";
            EXPECT_EQ(launcher.args, (std::vector<std::string>{launcher.args[0], "a", "b c"}));
        }
        std::string outcome = left_in_temp(system_.deleted, tally, expected);
        EXPECT_EQ(source_marks(fixture.folder), fixture.sources);

        if (result_ == i32(SweepLauncher::installer_exit_code)) {
            EXPECT_EQ(start_error_, err::success);
            EXPECT_TRUE(system_.boxes.empty());
            return "the installer ran" + outcome;
        }
        EXPECT_FALSE(!tally.failed && start_error_ == err::success) << "a complete run failed";
        EXPECT_EQ(result_, launcher_failure_exit_code);
        EXPECT_LE(system_.boxes.size(), 1u);
        // Without a box the run stopped before it could build one (the argument array, the
        // folder's name or an option could not be had).
        if (system_.boxes.empty()) {
            // Before the options are read there is no diagnostic output to write to.
            expect_codes(diagnostics, {expected.out_of_memory, true});
            return "99 without a box" + outcome;
        }
        const std::string& shown = system_.boxes[0];
        const std::string box = shown.substr(0, shown.find('|'));
        // Texts that memory could not build fall back to what the table gives, never to nothing.
        EXPECT_FALSE(box.empty()) << shown;
        EXPECT_NE(shown.back(), '|') << shown;
        const bool start_box = box.find("Setup.exe") != std::string::npos;
        if (start_box) {
            EXPECT_NE(start_error_, err::success) << shown;
            // The translation shows in a complete run.
            // The code is the installer's own (2, it is missing); the translation shows when
            // nothing failed.
            if (!tally.failed) {
                EXPECT_EQ(shown.find("|FEHLER 2: "), box.size()) << shown;
            }
            return "99 start-failure box" + outcome;
        }
        expect_codes(diagnostics, expected);
        return "99 " + box + ": " + first_line(diagnostics, fixture) + outcome;
    }

    // The run's folder is gone when the launcher removed it; a pool failure leaves it (and
    // nothing else) in the temporary folder, which the sweep then clears.
    std::string left_in_temp(const std::vector<fs::path>& deleted, const fault::Tally& tally,
                             const Expectation& expected) {
        const fs::path temp = SweepFixture::get().folder / "temp";
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path());
        if (left.empty()) return "";
        // A removal short of memory itself leaves the folder too (its errors are not reported).
        if (!deleted.empty()) {
            EXPECT_TRUE(tally.failed && expected.out_of_memory) << "the removal left " << left[0];
            for (const fs::path& path : left) fs::remove_all(path);
            return ", folder left (removal short of memory)";
        }
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(text(left[0].filename()).rfind(utf8(exe_base_name()) + "-", 0), 0u) << left[0];
        for (const fs::path& path : left) fs::remove_all(path);
        return ", folder left (pool failure)";
    }

    err_t start_error_;
    std::vector<u8> script_;
    TestResources resources_;
    SweepSystem system_;
    StderrCapture capture_;
    size_t stderr_before_ = 0;
    i32 result_ = 0;
};

class CisoScenario : public Scenario {
public:
    std::string judge(const fault::Tally& tally, const Expectation& expected) override {
        const SweepFixture& fixture = SweepFixture::get();
        std::string outcome;
        if (result_.code == 0) {
            check_output();
            outcome = "complete";
        } else if (!expected.out_of_memory &&
                   result_.err.find("not a disc image or container") != std::string::npos) {
            // The image's head read as cut short: what was read is no image indeed.
            outcome = "exit " + std::to_string(result_.code) + ": " +
                      result_.err.substr(0, result_.err.find('\n'));
        } else {
            EXPECT_NE(result_.code, 0);
            expect_codes(result_.err, expected);
            outcome =
                "exit " + std::to_string(result_.code) + ": " + first_line(result_.err, fixture);
        }
        EXPECT_FALSE(!tally.failed && result_.code != 0)
            << "a complete run failed: " << result_.err;
        // Only the sources remain: outputs of a failed run are gone, a complete run's were
        // checked and removed. A clean-up short of memory itself (a persistent sweep) cannot
        // remove what it wrote: deleting a file takes memory for its name.
        auto left = source_marks(fixture.folder);
        if (expected.persistent && tally.failed && result_.code != 0) {
            bool output_left = false;
            for (auto it = left.begin(); it != left.end();) {
                const bool output = !fixture.sources.count(it->first);
                if (output) fs::remove_all(fixture.folder / it->first);
                output_left = output_left || output;
                it = output ? left.erase(it) : std::next(it);
            }
            if (output_left) outcome += ", output left (clean-up short of memory)";
        }
        EXPECT_EQ(left, fixture.sources) << outcome;
        // Whatever a failing run left goes, so that the next run starts as this one did.
        for (const auto& [name, mark] : left) {
            if (!fixture.sources.count(name)) fs::remove_all(fixture.folder / name);
        }
        return outcome;
    }

protected:
    // Checks and removes what a complete run wrote.
    virtual void check_output() = 0;
    CisoResult result_;
};

class ExtractScenario final : public CisoScenario {
public:
    void run() override {
        const SweepFixture& fixture = SweepFixture::get();
        result_ = run_ciso({"extract", text(fixture.container), text(fixture.folder / "out")});
    }

private:
    void check_output() override {
        const fs::path out = SweepFixture::get().folder / "out";
        EXPECT_EQ(tree_of(out), SweepFixture::get().tree);
        fs::remove_all(out);
    }
};

class PackScenario final : public CisoScenario {
public:
    explicit PackScenario(bool split) : split_(split) {}

    void run() override { result_ = run_ciso(pack_args(SweepFixture::get(), split_)); }

private:
    // The container (its identifier is new each time) holds the parts a pack of these options
    // makes, each of the size it had, and the disc's tree comes back out of it.
    void check_output() override {
        const SweepFixture& fixture = SweepFixture::get();
        const auto outputs = outputs_named(fixture.folder, "new.ciso");
        const auto& reference = fixture.packs.at(split_ ? "split" : "one");
        EXPECT_EQ(outputs.size(), reference.size());
        for (const auto& [name, bytes] : reference) {
            EXPECT_EQ(outputs.count(name) ? outputs.at(name).size() : 0, bytes.size()) << name;
        }
        const fs::path out = fixture.folder / "check";
        const CisoResult extracted =
            run_ciso({"extract", text(fixture.folder / "new.ciso"), text(out)});
        EXPECT_EQ(extracted.code, 0) << extracted.err;
        EXPECT_EQ(tree_of(out), fixture.tree);
        fs::remove_all(out);
        for (const auto& [name, bytes] : outputs) fs::remove(fixture.folder / name);
    }

    bool split_;
};

}  // namespace

std::unique_ptr<Scenario> launcher_scenario(err_t start_error) {
    return std::make_unique<LauncherScenario>(start_error);
}

std::unique_ptr<Scenario> ciso_extract_scenario() { return std::make_unique<ExtractScenario>(); }

std::unique_ptr<Scenario> ciso_pack_scenario(bool split) {
    return std::make_unique<PackScenario>(split);
}
