// Runs every damaged image of the corpus through the launcher's reading path: the reader
// registry and the media on the image file (OpenMedia), Verify when the case asks for it, and
// ExtractMedia into a fresh folder. Each case must end in its expected step and code (or with
// exactly its expected tree), write nothing outside the target folder and end promptly: a
// watchdog ends the whole binary when a case hangs, so that CI fails instead of stalling.
#include "tests/fixtures/damaged_images.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "extract/extract_media.h"
#include "image/media_verify.h"
#include "isofs/open_media.h"
#include "tests/base/test_folder.h"

namespace {

using damaged::Case;
using damaged::Step;
using damaged::Tree;

// Far beyond what any case takes, under Wine and the sanitizers included.
constexpr std::chrono::seconds case_limit{120};

// Ends the process when the case it guards has not ended within the limit.
class Watchdog {
public:
    explicit Watchdog(const std::string& name)
        : name_(name), thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, case_limit, [this] { return done_; })) {
                  std::fprintf(stderr, "%s: still running after %lld s\n", name_.c_str(),
                               static_cast<long long>(case_limit.count()));
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

struct Outcome {
    Step step;
    err_t error;
};

const char* step_name(Step step) {
    switch (step) {
        case Step::open:
            return "open";
        case Step::verify:
            return "verify";
        case Step::extract:
            return "extract";
    }
    return "?";
}

// What the launcher does with its image, step by step, until one fails.
Outcome read_as_the_launcher_does(const std::u16string& image, const std::u16string& target,
                                  bool verify) {
    SeVolume* media = nullptr;
    err_t e = OpenMedia(image.c_str(), handle_invalid, handle_invalid, &media);
    if (e != err::success) {
        EXPECT_EQ(media, nullptr);
        return {Step::open, e};
    }
    if (verify) {
        SeVerifyDialog dialog;
        e = media->Verify(&dialog);
        dialog.finished();
        if (e != err::success) {
            media->Release();
            return {Step::verify, e};
        }
    }
    e = ExtractMedia(target.c_str(), media);
    media->Release();
    return {Step::extract, e};
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string relative_path(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::u8string text = path.lexically_relative(root).generic_u8string();
    return std::string(text.begin(), text.end());
}

Tree disk_tree(const std::filesystem::path& root) {
    Tree tree;
    if (!std::filesystem::exists(root)) return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = relative_path(entry.path(), root);
        if (entry.is_directory())
            tree[path + "/"];
        else
            tree[path] = read_file(entry.path());
    }
    return tree;
}

// Which entries of a tree differ from the expected one, by path (bytes are not printed).
std::string differences(const Tree& found, const Tree& expected) {
    std::string text;
    for (const auto& [path, bytes] : expected) {
        const auto it = found.find(path);
        if (it == found.end())
            text += "  missing " + path + "\n";
        else if (it->second != bytes)
            text += "  differs " + path + "\n";
    }
    for (const auto& entry : found)
        if (expected.count(entry.first) == 0) text += "  extra " + entry.first + "\n";
    return text;
}

void run_case(const Case& c) {
    // Guards the checks and the folder's removal as well: a name the platform's own file
    // functions stumble over must not stall the run either.
    Watchdog watchdog(c.name);
    SCOPED_TRACE(c.name);
    TestFolder folder;
    folder.make_directories("image");
    folder.make_directories("out");
    for (const damaged::ImageFile& f : c.files)
        folder.make_file("image/" + f.name, std::string(f.bytes.begin(), f.bytes.end()));
    const std::filesystem::path target = folder.at("out") / "target";

    const Outcome outcome = read_as_the_launcher_does(folder.wide("image/" + c.files[0].name),
                                                      target.u16string(), c.verify);

    if (c.error != 0) {
        EXPECT_TRUE(outcome.step == c.step && outcome.error == c.error)
            << c.name << ": expected " << step_name(c.step) << " " << c.error << ", got "
            << step_name(outcome.step) << " " << outcome.error;
    } else {
        EXPECT_EQ(outcome.error, 0u) << c.name << ": " << step_name(outcome.step) << " failed";
        const Tree found = disk_tree(target);
        EXPECT_TRUE(found == c.tree) << c.name << ":\n" << differences(found, c.tree);
    }
    if (outcome.step != Step::extract) {
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
    }

    // Nothing but the target's contents may have appeared, and the image files are as written.
    std::set<std::string> expected_entries{"image", "out", "out/target"};
    for (const damaged::ImageFile& f : c.files) {
        expected_entries.insert("image/" + f.name);
        EXPECT_EQ(read_file(folder.at("image/" + f.name)),
                  std::string(f.bytes.begin(), f.bytes.end()))
            << c.name << ": " << f.name << " changed";
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.root())) {
        const std::string path = relative_path(entry.path(), folder.root());
        if (path.rfind("out/target/", 0) == 0) continue;
        EXPECT_TRUE(expected_entries.count(path) != 0) << c.name << ": wrote " << path;
    }
}

void run_all(const std::vector<Case>& cases) {
    std::set<std::string> names;
    for (const Case& c : cases) {
        EXPECT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
        run_case(c);
    }
}

TEST(DamagedImages, Containers) { run_all(damaged::container_cases()); }
TEST(DamagedImages, Iso9660AndJoliet) { run_all(damaged::iso9660_cases()); }
TEST(DamagedImages, Udf) { run_all(damaged::udf_cases()); }
TEST(DamagedImages, HostileNames) { run_all(damaged::hostile_name_cases()); }

}  // namespace
