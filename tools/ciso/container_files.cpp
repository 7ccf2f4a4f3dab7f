#include "tools/ciso/container_files.h"

#include <algorithm>
#include <iterator>

#include "base/file_ops.h"
#include "base/file_transfer.h"
#include "base/format.h"
#include "base/pool.h"
#include "image/ciso_reader.h"
#include "image/ciso_writer_files.h"
#include "tools/ciso/cli.h"

namespace {

constexpr u8 executable_magic[] = {'M', 'Z'};
constexpr u8 cabinet_magic[] = {'M', 'S', 'C', 'F'};

// The container's part count; 0 when FILE does not open as a container (its last part, which
// holds the media record, may be the missing one).
u32 part_count(const std::u16string& path) {
    IsoReader* reader = nullptr;
    if (iso_open_image(&reader, path.c_str(), handle_invalid, nullptr, 0) != err::success) return 0;
    u32 count = 0;
    if (reader->open(nullptr) == err::success)
        if (auto* container = dynamic_cast<CisoReader*>(reader))
            count = container->facts().part_count;
    reader->destroy();
    return count;
}

}  // namespace

Host host_of(const std::u16string& path) {
    u8 head[4] = {};
    kv_handle_t file = handle_invalid;
    if (file_open(&file, path.c_str(), open_flag::read) == err::success) {
        u32 done = 0;
        file_read(file, head, sizeof head, &done);
        handle_close(file);
    }
    if (std::equal(std::begin(cabinet_magic), std::end(cabinet_magic), head)) return Host::cabinet;
    if (std::equal(std::begin(executable_magic), std::end(executable_magic), head))
        return Host::executable;
    return Host::none;
}

std::string read_failure(const std::u16string& path, err_t error, const char* failed) {
    if (error != err::end_of_data) return failed;
    const u32 count = part_count(path);
    // Plain parts: part 0 is FILE, part k its sibling k. In a host the blocks lie in the
    // siblings 0 to count - 2 and the last part in the host's region.
    const bool hosted = host_of(path) != Host::none;
    const u32 first = hosted ? 0 : 1;
    const u32 end = hosted ? count - std::min(count, 1u) : count;
    kv_mp_c pool;
    for (u32 index = first; index < end; ++index) {
        const char16_t* name = ciso_sibling_name(pool, path.c_str(), index);
        if (name == nullptr) break;
        bool is_directory = false;
        if (path_stat(name, &is_directory) == err::success) continue;
        char part[48];
        format_into(part, sizeof part, "part %u of %u", index + 1, count);
        return std::string(part) + " (" + utf8(name) + ") is missing";
    }
    return "a part file is missing or cut short";
}
