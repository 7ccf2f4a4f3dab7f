/*
 * Walks a media tree depth first and collects the paths that would not survive extraction on
 * Windows. A directory is listed whole, its names are judged one by one and then against each
 * other, and after that its subdirectories are entered, so a folder's own problems come before
 * those of its children. Problems are results, not errors: the walk goes on after them and stops
 * early when a listing fails. The levels share one path vector and one result.
 */
#include "tools/ciso/install_rules.h"

#include <algorithm>

#include "base/format.h"
#include "base/str.h"
#include "extract/extract_media.h"
#include "tools/ciso/media_tree.h"

namespace {

// The two slashes belong here because a name is a single path component: a separator inside it
// would split it in two on Windows.
constexpr std::string_view forbidden_characters = "<>:\"|?*/\\";
constexpr std::string_view device_names[] = {"CON", "PRN", "AUX", "NUL"};
constexpr std::string_view numbered_device_names[] = {"COM", "LPT"};

// Folds a to z by subtracting 32 ('a' is 97, 'A' is 65); bytes outside ASCII must match exactly.
// The sizes are compared first because std::equal reads as many characters of b as a has.
bool equal_ascii_ci(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

// Windows takes the part in front of the first dot for the device: "nul.txt" is NUL.
bool is_device_name(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    for (std::string_view device : device_names)
        if (equal_ascii_ci(base, device)) return true;
    // "com1.txt" has the base "com1" and matches. "COM10" is five characters long and "COM0" lies
    // outside 1 to 9, so neither counts.
    for (std::string_view device : numbered_device_names)
        if (base.size() == 4 && equal_ascii_ci(base.substr(0, 3), device) && base[3] >= '1' &&
            base[3] <= '9')
            return true;
    return false;
}

std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and pass for control characters. A newline comes out as \x0a, so a name cannot break up
        // the message that shows it.
        if (u8(c) < 0x20 || c == 0x7F) {
            char escape[8];
            format_into(escape, sizeof escape, "\\x%02x", u8(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Used for the sort and for the equality test in same_but_case; both need the same ordering, or
// equal names might not end up adjacent.
int compare_names(const std::string& a, const std::string& b) {
    return str::compare_ci(a.data(), u32(a.size()), b.data(), u32(b.size()));
}

class Walk {
public:
    Walk(SeVolume& media, InstallCheck* out) : media_(media), out_(out) {}

    // `path` holds the parts of the directory to check, none for the root. It is extended for a
    // child and restored afterwards, so the caller gets it back unchanged.
    err_t directory(std::vector<std::string>& path, std::string_view run_exe) {
        SeFileAttribs node{};
        std::vector<MediaEntry> entries;
        if (err_t e = media_list(media_, path, &node, &entries)) return e;
        const std::string prefix = path_text(path);
        // The entries lie one level below their folder. With a limit of 49, a folder of 48 parts
        // is still checked, while one of 49 parts is too deep for its entries.
        if (path.size() + 1 > install_max_depth()) {
            // One entry stands for the whole folder, and nothing below it is examined. An empty
            // folder loses nothing at the limit, so it is no problem.
            if (!entries.empty())
                problem(prefix + shown(entries.front().name),
                        "deeper than the launcher extracts (" +
                            std::to_string(install_max_depth()) + " levels)");
            return err::success;
        }
        for (const MediaEntry& entry : entries) {
            if (std::string why = install_name_problem(entry.name); !why.empty())
                problem(prefix + shown(entry.name), why);
            if (path.empty() && !run_exe.empty() && entry.attribs.type == se_type::file &&
                equal_ascii_ci(entry.name, run_exe))
                out_->run_exe_found = true;
        }
        same_but_case(prefix, entries);
        for (const MediaEntry& entry : entries) {
            if (entry.attribs.type != se_type::directory) continue;
            path.push_back(entry.name);
            const err_t error = directory(path, run_exe);
            path.pop_back();
            if (error != err::success) return error;
        }
        return err::success;
    }

private:
    static std::string path_text(const std::vector<std::string>& path) {
        std::string text;
        for (const std::string& part : path) text += shown(part) + "/";
        return text;
    }

    // Sorted with case folded, names that a case-insensitive file system takes for one lie
    // side by side.
    void same_but_case(const std::string& prefix, const std::vector<MediaEntry>& entries) {
        std::vector<const std::string*> names;
        for (const MediaEntry& entry : entries) names.push_back(&entry.name);
        // Pointers are sorted, so `entries` keeps the media's order for the descent. The sort is
        // stable: of two names that compare equal, the later one in the media is reported against
        // the earlier.
        std::stable_sort(
            names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return compare_names(*a, *b) < 0; });
        for (size_t i = 1; i < names.size(); ++i)
            if (compare_names(*names[i - 1], *names[i]) == 0)
                problem(prefix + shown(*names[i]), "the same name as " + prefix +
                                                       shown(*names[i - 1]) +
                                                       " where case does not count, as on Windows");
    }

    void problem(std::string path, std::string why) {
        out_->problems.push_back({std::move(path), std::move(why)});
    }

    SeVolume& media_;
    InstallCheck* out_;
};

}  // namespace

u32 install_max_depth() { return Extract::path_slots - 1; }

std::string install_name_problem(std::string_view name) {
    // Returning here for the empty name also guarantees that name.back() below has a character to
    // read.
    if (name.empty() || name == "." || name == "..") return "not a name Windows can create";
    for (char c : name) {
        if (u8(c) < 0x20) return "a control character, which Windows does not allow";
        if (forbidden_characters.find(c) != std::string_view::npos)
            return std::string("the character '") + c + "', which Windows does not allow";
    }
    // The first rule that applies gives the reason: "nul." is reported for its trailing dot, not
    // as a device name.
    if (name.back() == '.' || name.back() == ' ')
        return "ends in a dot or a space, which Windows drops";
    if (is_device_name(name)) return "a device name on Windows, which no file can have";
    return {};
}

err_t install_check(SeVolume& media, std::string_view run_exe, InstallCheck* out) {
    *out = {};
    std::vector<std::string> path;
    return Walk(media, out).directory(path, run_exe);
}
