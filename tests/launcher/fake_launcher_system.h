// A recording fake of the launcher's system services, which answers as configured.
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_system.h"

inline std::u16string text_or_null(const char16_t* t) {
    return t != nullptr ? std::u16string(t) : u"<null>";
}

class FakeSystem final : public LauncherSystem {
public:
    bool admin = false;
    err_t media_error = err::bad_format;
    u32 admin_checks = 0;
    std::vector<std::u16string> boxes;  // caption|text
    std::vector<std::u16string> opened;
    std::vector<std::u16string> deleted;

    bool is_user_admin() override {
        ++admin_checks;
        return admin;
    }
    err_t open_media(const char16_t* path) override {
        opened.push_back(text_or_null(path));
        return media_error;
    }
    void message_box(const char16_t* caption, const char16_t* body) override {
        boxes.push_back(text_or_null(caption) + u"|" + text_or_null(body));
    }
    err_t delete_tree(const char16_t* path) override {
        deleted.push_back(text_or_null(path));
        return err::success;
    }
};
