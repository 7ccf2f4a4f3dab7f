#include "launcher/launcher_flow.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/known_folder.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "base/str.h"
#include "base/threads.h"
#include "launcher/diagnostics.h"
#include "launcher/options.h"
#include "launcher/user_texts_loader.h"
#include "process/console_signals.h"
#include "usertext/user_text.h"

namespace {

// The installer the image is expected to hold when no option names one.
constexpr char16_t default_program_name[] = u"autorun.exe";

struct run_options_t {
    bool require_administrator = false;
    bool verify_media = false;
    const char16_t* program_name = nullptr;
};

// use_stderr goes straight into the process-wide diagnostics switch, so that every later step
// writes its lines.
run_options_t read_options(malloc_i& pool) {
    run_options_t options;
    ReadOptionFlag(option_use_stderr, use_stderr);
    ReadOptionFlag(option_require_administrator, options.require_administrator);
    const char16_t* run_exe = ReadOptionText(pool, option_run_exe);
    options.program_name = str::is_empty(run_exe) ? default_program_name : run_exe;
    ReadOptionFlag(option_verify_media, options.verify_media);
    return options;
}

// Everything between naming the temporary directory and cleaning up; returns the exit code.
i32 run(LauncherSystem& system, UtPool& pool, const char16_t* const* argv, const char16_t* exe) {
    ConsoleSignalsInit();
    LoadUserTexts();
    const run_options_t options = read_options(pool);

    if (options.require_administrator && !system.is_user_admin()) {
        system.message_box(argv[0], UserTextGet(pool, ut_key_error_administrator_required));
        return launcher_failure_exit_code;
    }

    const err_t opened = system.open_media(exe);
    if (opened != err::success) {
        Diagnose(u"error %i mounting media, assuming corrupt/incomplete\n", i32(opened));
        system.message_box(UserTextGet(pool, ut_key_error_corrupt_title),
                           UserTextGet1(pool, ut_key_error_corrupt_or_incomplete_media, exe));
    }
    return launcher_failure_exit_code;
}

}  // namespace

i32 launcher_main(LauncherSystem& system, i32 argc, const char16_t* const* argv) {
    UtPool pool;
    i32 result = launcher_failure_exit_code;

    // The installer's argument vector: argc texts and the terminating null, filled once the
    // media is extracted.
    // A size beyond 32 bits is asked as the largest one, which no heap grants: the pool then
    // counts the failure like any other.
    const u64 args_bytes = (u64(argc) + 1) * sizeof(const char16_t*);
    auto* child_args = static_cast<const char16_t**>(
        pool.alloc(args_bytes <= 0xFFFFFFFFu ? u32(args_bytes) : 0xFFFFFFFFu));
    const char16_t* exe = exe_path();
    const char16_t* dir_name =
        format_alloc(pool, u"%s-%I64i", exe_base_name(), i64(now_filetime()));
    const char16_t* temp_dir =
        dir_name != nullptr ? path_join(pool, known_folder(known_folder_temp), dir_name) : nullptr;

    // Without the argument array or the directory name the run cannot go on; the pool's failure
    // count keeps the removal below from touching anything.
    if (child_args != nullptr && temp_dir != nullptr) result = run(system, pool, argv, exe);

    if (pool.failures == 0) system.delete_tree(temp_dir);
    // Joins every thread the run started before the pool that owns their work goes.
    kvsync_threads_shutdown();
    return result;
}
