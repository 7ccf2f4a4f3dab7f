#include "launcher/launcher_flow.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/known_folder.h"
#include "base/owner.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "base/str.h"
#include "base/threads.h"
#include "extract/extract_media.h"
#include "image/media_verify.h"
#include "launcher/diagnostics.h"
#include "launcher/options.h"
#include "launcher/temp_directory.h"
#include "launcher/user_texts_loader.h"
#include "process/command_line.h"
#include "process/console_signals.h"
#include "process/std_handles.h"
#include "usertext/user_text.h"

namespace {

// The installer the image is expected to hold when no option names one.
constexpr char16_t default_program_name[] = u"autorun.exe";

struct RunOptions {
    bool require_administrator = false;
    bool verify_media = false;
    bool wait_all = false;
    const char16_t* program_name = nullptr;
};

// use_stderr goes straight into the process-wide diagnostics switch, so that every later step
// writes its lines. 14 when an option could not be read for want of memory: the run must not
// go on without the administrator check, the verification or the program it was built with.
err_t read_options(malloc_i& pool, RunOptions& options) {
    if (err_t e = ReadOptionFlag(option_use_stderr, use_stderr)) return e;
    if (err_t e = ReadOptionFlag(option_require_administrator, options.require_administrator))
        return e;
    const char16_t* run_exe = ReadOptionText(pool, option_run_exe);
    if (run_exe == nullptr) return err::out_of_memory;
    options.program_name = str::is_empty(run_exe) ? default_program_name : run_exe;
    if (err_t e = ReadOptionFlag(option_verify_media, options.verify_media)) return e;
    return ReadOptionFlag(option_wait_all, options.wait_all);
}

// What the clean-up releases, after the temporary directory is gone: the launcher, then the
// media.
struct RunObjects {
    ref_t<SeVolume> media;
    ref_t<ProcessLauncher> launcher;
};

void show_corrupt_media_box(LauncherSystem& system, malloc_i& pool, const char16_t* exe) {
    system.message_box(UserTextGet(pool, ut_key_error_corrupt_title),
                       UserTextGet1(pool, ut_key_error_corrupt_or_incomplete_media, exe));
}

void diagnose_mounting(err_t error) {
    Diagnose(u"error %i mounting media, assuming corrupt/incomplete\n", i32(error));
}

// Starts the installer with the launcher's arguments and standard handles and waits for it
// (with wait_all, for every process it started as well).
i32 run_installer(LauncherSystem& system, UtPool& pool, const char16_t** child_args,
                  const RunOptions& options, ProcessLauncher* launcher) {
    if (options.wait_all) launcher->SetWaitAll();
    launcher->SetStdInput(std_input_handle());
    launcher->SetStdOutput(std_output_handle());
    launcher->SetStdError(std_error_handle());
    const err_t started = launcher->Start(child_args);
    if (started != err::success) {
        Diagnose(u"error %i running \"%s\"\n", i32(started), child_args[0]);
        const char16_t* command_line = build_command_line(pool, child_args);
        const char16_t* number = format_alloc(pool, u"%i", i32(started));
        system.message_box(child_args[0], UserTextGet2(pool, ut_key_error_embedded_command_failed,
                                                       command_line, number));
        return launcher_failure_exit_code;
    }
    return i32(launcher->WaitExitCode());
}

// Everything between naming the temporary directory and cleaning up; returns the exit code.
i32 run(LauncherSystem& system, UtPool& pool, i32 argc, const char16_t* const* argv,
        const char16_t* exe, TempDirectory& temp, const char16_t** child_args,
        RunObjects& objects) {
    ConsoleSignalsInit();
    LoadUserTexts();
    RunOptions options;
    if (err_t e = read_options(pool, options)) {
        Diagnose(u"error %i reading options\n", i32(e));
        return launcher_failure_exit_code;
    }

    if (options.require_administrator && !system.is_user_admin()) {
        system.message_box(argv[0], UserTextGet(pool, ut_key_error_administrator_required));
        return launcher_failure_exit_code;
    }

    const err_t opened = system.open_media(exe, objects.media.out());
    if (opened != err::success) {
        diagnose_mounting(opened);
        show_corrupt_media_box(system, pool, exe);
        return launcher_failure_exit_code;
    }

    if (options.verify_media) {
        SeVerifyDialog dialog;
        const err_t verified = objects.media->Verify(&dialog);
        dialog.finished();
        if (verified != err::success) {
            Diagnose(u"error %i while verifying media\n", i32(verified));
            diagnose_mounting(verified);
            show_corrupt_media_box(system, pool, exe);
            return launcher_failure_exit_code;
        }
    }

    err_t extracted = temp_directory_create(pool, &temp);
    if (extracted == err::success) extracted = ExtractMedia(temp.path, objects.media.get());
    if (extracted != err::success) {
        Diagnose(u"error %i extracting media\n", i32(extracted));
        // Media data that fails its check when it is read (without verify_media) is corrupt
        // media, not a matter of permissions or free space.
        if (extracted == err::bad_format)
            show_corrupt_media_box(system, pool, exe);
        else
            system.message_box(UserTextGet(pool, ut_key_error_extracting_title),
                               UserTextGet2(pool, ut_key_error_extracting_media, exe, temp.path));
        return launcher_failure_exit_code;
    }

    // The installer gets the launcher's arguments behind its own full path; the launcher's
    // argv[0] is not passed on. The run must not go on without that path.
    for (i32 i = 1; i <= argc; ++i) child_args[i] = argv[i];
    child_args[0] = path_join(pool, temp.path, options.program_name);
    if (child_args[0] == nullptr) return launcher_failure_exit_code;

    const err_t created = system.create_process_launcher(objects.launcher.out());
    if (created != err::success) return launcher_failure_exit_code;
    return run_installer(system, pool, child_args, options, objects.launcher.get());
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
    TempDirectory temp;
    const bool named = temp_directory_name(pool, known_folder(known_folder_temp), exe_base_name(),
                                           i64(now_filetime()), &temp);

    {
        // Without the argument array or the directory name the run cannot go on; the pool's
        // failure count keeps the removal below from touching anything.
        RunObjects objects;
        if (child_args != nullptr && named)
            result = run(system, pool, argc, argv, exe, temp, child_args, objects);

        // Only what the run created is removed.
        if (pool.failures == 0) temp_directory_remove(system, &temp, temp_removal_retry_ms);
    }
    // Joins every thread the run started before the pool that owns their work goes.
    kvsync_threads_shutdown();
    return result;
}
