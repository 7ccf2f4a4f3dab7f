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

struct Opened {
    err_t error;     // of the reader's open
    u32 part_count;  // 0 when FILE is no container
};

Opened open_counting_parts(const std::u16string& path) {
    IsoReader* reader = nullptr;
    if (err_t e = iso_open_image(&reader, path.c_str(), handle_invalid, nullptr, 0)) return {e, 0};
    Opened opened{reader->open(nullptr), 0};
    if (opened.error == err::success)
        if (auto* container = dynamic_cast<CisoReader*>(reader))
            opened.part_count = container->facts().part_count;
    reader->destroy();
    return opened;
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

namespace {

// The first part file of the `count` parts that is absent, or empty.
std::string absent_part(const std::u16string& path, u32 count) {
    // Plain parts: part 0 is FILE, part k its sibling k. In a host the blocks lie in the
    // siblings 0 to count - 2 and the last part in the host's region.
    const bool hosted = host_of(path) != Host::none;
    const u32 first = hosted ? 0 : 1;
    const u32 end = hosted ? count - 1 : count;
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
    return {};
}

}  // namespace

std::string missing_part(const std::u16string& path) {
    const Opened opened = open_counting_parts(path);
    if (opened.error != err::success || opened.part_count < 2) return {};
    return absent_part(path, opened.part_count);
}

std::string read_failure(const std::u16string& path, err_t error, const char* failed) {
    if (error != err::end_of_data) return failed;
    // The media record ends the last part: without it the container does not open.
    const Opened opened = open_counting_parts(path);
    if (opened.error == err::end_of_data) return "its last part is missing or cut short";
    if (opened.part_count < 2) return "the file is cut short";
    std::string missing = absent_part(path, opened.part_count);
    return missing.empty() ? "a part file is missing or cut short" : missing;
}

std::string media_failure(const std::u16string& path, err_t error, const char* failed) {
    return error == err::bad_format ? "the image is damaged" : read_failure(path, error, failed);
}

// A FILE that its reader opens but whose media does not open is a damaged image, not one of
// another kind.
std::string open_failure(const std::u16string& path, err_t error) {
    if (error == err::bad_format && open_counting_parts(path).error == err::success)
        return media_failure(path, error, "cannot open");
    return read_failure(path, error, "cannot open");
}
