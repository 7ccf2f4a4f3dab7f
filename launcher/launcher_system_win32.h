// The launcher's system services on Windows.
#pragma once

#include "launcher/launcher_system.h"

// Connects the launcher flow's abstract services to Windows calls and the program's own helpers,
// holding no state of its own between calls.
class LauncherSystemWin32 final : public LauncherSystem {
public:
    bool is_user_admin() override;
    err_t open_media(const char16_t* path, SeVolume** media) override;
    err_t create_process_launcher(ProcessLauncher** launcher) override;
    void message_box(const char16_t* caption, const char16_t* text) override;
    err_t delete_tree(const char16_t* path) override;
};
