// What a translation script adds to the launcher's start: the whole flow of launcher_main up
// to the media (the options, LoadUserTexts unpacking the "usertext" lzmafile resource and
// running it for the user's language, and the text look-ups of the box that ends a run without
// media), with the resources the shipped launcher carries, with and without the script. The
// language is the process's (LANG); run-startup-bench runs it for a language whose branch
// comes first, one whose branch comes last, and one the script does not have.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "launcher/launcher_flow.h"
#include "launcher/resources_posix.h"
#include "usertext/user_text.h"

namespace {

// Ends the run at the media, as a launcher without an image does.
class NoMediaSystem final : public LauncherSystem {
public:
    bool is_user_admin() override { return true; }
    err_t open_media(const char16_t*, SeVolume** media) override {
        *media = nullptr;
        return err::bad_format;
    }
    err_t create_process_launcher(ProcessLauncher** launcher) override {
        *launcher = nullptr;
        return err::not_supported;
    }
    void message_box(const char16_t* caption, const char16_t* text) override {
        benchmark::DoNotOptimize(caption);
        benchmark::DoNotOptimize(text);
    }
    err_t delete_tree(const char16_t*) override { return err::success; }
};

const std::vector<u8>& packed_script() {
    static const std::vector<u8> bytes = [] {
        std::ifstream in(KV_TEXTS_SCRIPT_LZMA, std::ios::binary);
        return std::vector<u8>{std::istreambuf_iterator<char>(in), {}};
    }();
    return bytes;
}

// The OPTION resources of the shipped launcher but USE_STDERR, whose line would be timed too.
constexpr char16_t run_exe[] = u"zdqinst.exe";
constexpr char16_t verify[] = u"1";

void startup(benchmark::State& state, bool with_script) {
    std::vector<TestResource> table = {
        {u"OPTION", u"RUN_EXE", run_exe, sizeof run_exe},
        {u"OPTION", u"VERIFY_MEDIA", verify, sizeof verify},
    };
    if (with_script) {
        if (packed_script().empty()) {
            state.SkipWithError("no packed script at " KV_TEXTS_SCRIPT_LZMA);
            return;
        }
        table.push_back(
            {u"LZMAFILE", u"USERTEXT", packed_script().data(), u32(packed_script().size())});
    }
    resources_test_install(table.data(), u32(table.size()));
    NoMediaSystem system;
    const char16_t* const argv[] = {u"setup.exe", nullptr};
    for (auto _ : state) {
        // The table as static initialisation leaves it, outside the time.
        state.PauseTiming();
        UserTextTestRestart();
        state.ResumeTiming();
        benchmark::DoNotOptimize(launcher_main(system, 1, argv));
    }
    resources_test_install(nullptr, 0);
    state.SetLabel(with_script ? "30 languages" : "no script");
}

}  // namespace

BENCHMARK_CAPTURE(startup, without_script, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(startup, with_script, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
