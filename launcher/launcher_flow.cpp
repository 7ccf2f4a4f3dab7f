#include "launcher/launcher_flow.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/known_folder.h"
#include "base/path.h"
#include "base/process_facts.h"
#include "base/threads.h"
#include "usertext/user_text.h"

i32 launcher_main(LauncherSystem& system, i32 argc, const char16_t* const* argv) {
    (void)argv;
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
    if (child_args != nullptr && temp_dir != nullptr) {
        const err_t opened = system.open_media(exe);
        if (opened != err::success) {
            system.message_box(UserTextGet(pool, ut_key_error_corrupt_title),
                               UserTextGet1(pool, ut_key_error_corrupt_or_incomplete_media, exe));
        }
    }

    if (pool.failures == 0) system.delete_tree(temp_dir);
    // Joins every thread the run started before the pool that owns their work goes.
    kvsync_threads_shutdown();
    return result;
}
