#include "tools/ciso/container_files.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "base/file_ops.h"
#include "base/file_transfer.h"
#include "base/format.h"
#include "base/owner.h"
#include "base/pool.h"
#include "base/str.h"
#include "image/ciso_reader.h"
#include "image/ciso_writer_files.h"
#include "image/image_file.h"
#include "image/reader_registry.h"
#include "tools/ciso/cli.h"

namespace {

constexpr u8 executable_magic[] = {'M', 'Z'};
constexpr u8 cabinet_magic[] = {'M', 'S', 'C', 'F'};

// A container reader opened for its part query.
struct OpenedContainer {
    err_t error = err::success;             // of the reader's open
    destroyed_t<IsoReader> reader;          // null when FILE does not open
    const CisoReader* container = nullptr;  // null when FILE is no container
};

void open_container(const std::u16string& path, OpenedContainer* opened) {
    if ((opened->error =
             iso_open_image(opened->reader.out(), path.c_str(), handle_invalid, nullptr, 0)))
        return;
    if ((opened->error = opened->reader->open(nullptr))) return;
    opened->container = ciso_container(opened->reader.get());
}

// Whether the reader took `name` for one of its parts.
bool holds_part(const CisoReader& reader, const char16_t* name) {
    heap_t<char16_t> full;
    if (image_full_path(name, full.out()) != err::success) return false;
    bool found = false;
    const u32 count = ciso_facts(reader).part_count;
    for (u32 i = 0; i < count && !found; ++i) {
        const char16_t* path = ciso_part_path(reader, i);
        found = path != nullptr && str::compare(path, all_units, full.get(), all_units) == 0;
    }
    return found;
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

std::string missing_part(const std::u16string& path, const CisoReader& reader) {
    const CisoUnreadable unreadable = ciso_unreadable(reader);
    if (unreadable.block_count == 0) return {};
    const u32 index = unreadable.first_part;
    // The writer's names: part k of a plain container in FILE.00k (part 0 in FILE itself); in a
    // host, parts but the last (which the host holds) in FILE.00k.
    kv_mp_c pool;
    const char16_t* name = ciso_sibling_name(pool, path.c_str(), index);
    char part[48];
    format_into(part, sizeof part, "part %u of %u", index + 1, ciso_facts(reader).part_count);
    if (name == nullptr) return std::string(part) + " is missing";
    bool is_directory = false;
    if (path_stat(name, &is_directory) != err::success)
        return std::string(part) + " (" + utf8(name) + ") is missing";
    if (holds_part(reader, name)) return std::string(part) + " is missing";
    return std::string(part) + " is missing: " + utf8(name) +
           " is cut short or belongs to another container";
}

std::string read_failure(const std::u16string& path, err_t error, const char* failed) {
    if (error != err::end_of_data) return failed;
    // The media record ends the last part: without it the container does not open.
    OpenedContainer opened;
    open_container(path, &opened);
    if (opened.error == err::end_of_data) return "its last part is missing or cut short";
    if (opened.container == nullptr || ciso_facts(*opened.container).part_count < 2)
        return "the file is cut short";
    std::string missing = missing_part(path, *opened.container);
    return missing.empty() ? "a part file is cut short" : missing;
}

std::string media_failure(const std::u16string& path, err_t error, const char* failed) {
    return error == err::bad_format ? "the image is damaged" : read_failure(path, error, failed);
}

// A FILE that its reader opens but whose media does not open is a damaged image, not one of
// another kind.
std::string open_failure(const std::u16string& path, err_t error) {
    if (error != err::bad_format) return read_failure(path, error, "cannot open");
    OpenedContainer opened;
    open_container(path, &opened);
    return opened.error == err::success ? "the image is damaged" : "cannot open";
}
