// A recording fake of the launcher's system services, which answers as configured.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/dir_list.h"
#include "launcher/launcher_system.h"
#include "tests/support/idle_process_launcher.h"

// Keeps a null argument distinct from an empty string in the records; building a string from null
// would be undefined.
inline std::u16string text_or_null(const char16_t* t) {
    return t != nullptr ? std::u16string(t) : u"<null>";
}

// A child-process object that records what the flow gives it and "runs" nothing.
class FakeProcessLauncher final : public IdleProcessLauncher {
public:
    err_t start_error = err::success;
    u32 exit_code = 0;
    std::vector<std::u16string> started;  // the argument vector given to Start
    std::vector<kv_handle_t> handles;     // input, output, error
    u32 waits = 0;
    bool wait_all = false;
    // Runs in Start, while the extracted files are in place.
    std::function<void(const char16_t* const* argv)> on_start;

    kv_handle_t SetStdInput(kv_handle_t h) override { return record(h); }
    kv_handle_t SetStdOutput(kv_handle_t h) override { return record(h); }
    kv_handle_t SetStdError(kv_handle_t h) override { return record(h); }
    err_t Start(const char16_t* const* argv) override {
        for (u32 i = 0; argv[i] != nullptr; ++i) started.push_back(argv[i]);
        if (on_start) on_start(argv);
        return start_error;
    }
    u32 WaitExitCode() override {
        ++waits;
        return start_error == err::success ? exit_code : 0;
    }
    void SetWaitAll() override { wait_all = true; }

private:
    kv_handle_t record(kv_handle_t handle) {
        handles.push_back(handle);
        return handle;
    }
};

class FakeSystem final : public LauncherSystem {
public:
    bool admin = false;
    // By default the media fails to open, so a test that wants a run sets this to success and must
    // also set make_media: calling an empty std::function throws.
    err_t media_error = err::bad_format;
    // Makes the media when media_error is 0.
    std::function<SeVolume*()> make_media;
    FakeProcessLauncher launcher;
    u32 admin_checks = 0;
    std::vector<std::u16string> boxes;  // caption|text
    std::vector<std::u16string> opened;
    std::vector<std::u16string> deleted;
    // The first `delete_failures` removals fail with `delete_failure` and remove nothing.
    u32 delete_failures = 0;
    err_t delete_failure = err::sharing_violation;

    bool is_user_admin() override {
        ++admin_checks;
        return admin;
    }
    err_t open_media(const char16_t* path, SeVolume** media) override {
        opened.push_back(text_or_null(path));
        *media = media_error == err::success ? make_media() : nullptr;
        return media_error;
    }
    // Hands out the same member each time without resetting its records or its reference count.
    err_t create_process_launcher(ProcessLauncher** created) override {
        *created = &launcher;
        return err::success;
    }
    void message_box(const char16_t* caption, const char16_t* body) override {
        boxes.push_back(text_or_null(caption) + u"|" + text_or_null(body));
    }
    err_t delete_tree(const char16_t* path) override {
        // Recorded before the outcome is known, so failed attempts count too: with delete_failures
        // at 2, three calls leave three entries and only the third reaches the real removal.
        deleted.push_back(text_or_null(path));
        if (delete_failures > 0) {
            --delete_failures;
            return delete_failure;
        }
        // The leading :: picks the global function; without it this method would call itself.
        return ::delete_tree(path);
    }
};
