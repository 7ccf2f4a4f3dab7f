// What the launcher's main flow asks of the system. The win32 launcher supplies the real
// services; host tests supply recording fakes, so the flow itself is tested on both targets.
#pragma once

#include "base/errors.h"
#include "base/pool.h"
#include "base/types.h"
#include "isofs/se_volume.h"
#include "process/process_launcher.h"

class LauncherSystem {
public:
    // Whether the user runs with administrator rights.
    virtual bool is_user_admin() = 0;
    // Opens the image carried by `path` as media (null on failure).
    virtual err_t open_media(const char16_t* path, SeVolume** media) = 0;
    // A new child-process object (null on failure).
    virtual err_t create_process_launcher(ProcessLauncher** launcher) = 0;
    // A blocking message box with an OK button and the warning icon.
    virtual void message_box(const char16_t* caption, const char16_t* text) = 0;
    // Removes the temporary directory and everything in it; a missing path is not an error.
    virtual err_t delete_tree(const char16_t* path) = 0;

protected:
    ~LauncherSystem() = default;
};
