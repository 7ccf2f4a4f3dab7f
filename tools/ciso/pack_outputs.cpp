/*
 * Keeps track of which files of a container have been opened under temporary names, then moves
 * them to the target's names or deletes them. open records the number of each file it opened,
 * commit renames the recorded files and notes each one it has moved, and discard consults both
 * lists to learn which name a file bears at that moment. The free functions build the temporary
 * name and say whether an output may be written.
 */
#include "tools/ciso/pack_outputs.h"

#include <algorithm>

#include "base/file_ops.h"
#include "base/path.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/console.h"

namespace {

constexpr u32 temporary_tag_bytes = 4;

}  // namespace

// files_ is built from the member temporary_, since the parameter has been moved from by then;
// temporary_ must stay declared before files_.
PackOutputs::PackOutputs(std::u16string target, std::u16string temporary)
    : target_(std::move(target)), temporary_(std::move(temporary)), files_(temporary_.c_str()) {}

err_t PackOutputs::open(u32 file, CisoOutput** out) {
    const err_t error = files_.open(file, out);
    // A file that failed to open is not recorded, so discard does not delete whatever bears its
    // name.
    if (error == err::success) opened_.push_back(file);
    return error;
}

err_t PackOutputs::close(CisoOutput* out) { return files_.close(out); }

std::u16string PackOutputs::name_of(const std::u16string& first, u32 file) const {
    if (file == ciso_first_file) return first;
    kv_mp_c pool;
    const char16_t* name = ciso_sibling_name(pool, first.c_str(), file);
    return name == nullptr ? std::u16string() : std::u16string(name);
}

std::vector<std::u16string> PackOutputs::targets() const {
    std::vector<std::u16string> names;
    for (u32 file : opened_) names.push_back(name_of(target_, file));
    return names;
}

err_t PackOutputs::commit() {
    std::vector<u32> order = opened_;
    // ciso_first_file is the largest number: it sorts last.
    std::sort(order.begin(), order.end());
    for (u32 file : order) {
        const std::u16string from = name_of(temporary_, file);
        const std::u16string to = name_of(target_, file);
        if (from.empty() || to.empty()) return err::out_of_memory;
        if (err_t e = file_rename(from.c_str(), to.c_str())) return e;
        // Noted only after the rename succeeded: if a later one fails, discard looks for this file
        // under the target's name.
        placed_.push_back(file);
    }
    return err::success;
}

void PackOutputs::discard() {
    for (u32 file : opened_) {
        const bool placed = std::find(placed_.begin(), placed_.end(), file) != placed_.end();
        const std::u16string name = name_of(placed ? target_ : temporary_, file);
        if (!name.empty()) delete_path(name.c_str());
    }
}

std::u16string pack_temporary_name(const std::u16string& target, const std::string& tag) {
    u32 name_start = 0;
    if (path_split(target.c_str(), nullptr, nullptr, &name_start, nullptr) != err::success)
        name_start = 0;
    return target.substr(0, name_start) + u"." + target.substr(name_start) + u"." + utf16(tag) +
           u".tmp";
}

err_t pack_fresh_temporary_name(const std::u16string& target, std::u16string* out) {
    u8 tag[temporary_tag_bytes];
    if (err_t e = random_fill(tag, sizeof tag)) return e;
    *out = pack_temporary_name(target, hex_text(tag, sizeof tag));
    return err::success;
}

std::string output_refusal(const std::u16string& output, bool force) {
    bool is_directory = false;
    // Any failure of path_stat counts as nothing standing in the way.
    if (path_stat(output.c_str(), &is_directory) != err::success) return {};
    if (is_directory) return "is a directory";
    if (!force) return "file exists (use --force to replace it)";
    return {};
}
