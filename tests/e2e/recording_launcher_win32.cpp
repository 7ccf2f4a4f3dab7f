// A launcher whose message boxes are also written to standard error, as "box caption: ..." and
// "box text: ..." lines, so that tests without a display can read what each box said. It is
// the shipped launcher in every other respect.
#include "base/format.h"
#include "base/win32/boundary.h"
#include "launcher/diagnostics.h"
#include "launcher/launcher_flow.h"
#include "launcher/launcher_system_win32.h"

namespace {

class RecordingSystem final : public LauncherSystem {
public:
    bool is_user_admin() override { return real.is_user_admin(); }
    err_t open_media(const char16_t* path, SeVolume** media) override {
        return real.open_media(path, media);
    }
    err_t create_process_launcher(ProcessLauncher** launcher) override {
        return real.create_process_launcher(launcher);
    }
    void message_box(const char16_t* caption, const char16_t* text) override {
        kv_mp_c pool;
        UtOutWriteText(UtOutInstance(ut_out_stderr),
                       format_alloc(pool, u"box caption: %s\nbox text: %s\n", caption, text));
        real.message_box(caption, text);
    }
    err_t delete_tree(const char16_t* path) override { return real.delete_tree(path); }

private:
    LauncherSystemWin32 real;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    RecordingSystem system;
    return launcher_main(system, argc, utf16(argv));
}
