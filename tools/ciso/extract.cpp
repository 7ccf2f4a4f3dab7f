// ciso extract: the media's root tree into a folder, through the extraction (which refuses any
// entry name that is not one plain path component).
#include <iterator>

#include "base/dir_list.h"
#include "base/error_text.h"
#include "base/file_ops.h"
#include "base/format.h"
#include "extract/extract_file.h"
#include "extract/extract_media.h"
#include "image/ciso_reader.h"
#include "tools/ciso/block_counts.h"
#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/media_tree.h"

namespace {

constexpr char help[] =
    "Writes every file and folder of FILE's media (its root tree) into DIR, with their write\n"
    "times. DIR is created when it does not exist and must be empty when it does. An entry whose\n"
    "name is not one plain path component (empty, dots only, or holding \"/\", \"\\\" or \":\")\n"
    "stops the extraction with \"bad format\" before anything is written under that name, and so\n"
    "does damage the image's checks find; an entry nested deeper than 49 levels stops it with\n"
    "\"file name too long\". A failed extraction removes what it wrote.\n"
    "\n"
    "Options:\n"
    "  --stats       then, on standard error, the container blocks fetched and decoded\n"
    "  -h, --help    show this help\n";

constexpr CisoOption options[] = {stats_option};

// What the walk of the media's tree finds, in the extraction's order: the tally of what an
// extraction writes, and the first entries it cannot write.
struct Survey {
    u64 files = 0;
    u64 folders = 0;
    u64 bytes = 0;
    std::string too_deep;  // the first path beyond the extraction's depth bound
    std::string bad_name;  // the first path whose name is not one plain path component
};

err_t survey(SeVolume& media, std::vector<std::string>& parts, const std::string& shown,
             Survey* found) {
    SeFileAttribs node{};
    std::vector<MediaEntry> entries;
    if (err_t e = media_list(media, parts, &node, &entries)) return e;
    for (const MediaEntry& entry : entries) {
        const std::string path = shown.empty() ? entry.name : shown + "/" + entry.name;
        const std::u16string name = utf16(entry.name);
        if (found->bad_name.empty() &&
            !Extract::is_plain_entry_name(name.c_str(), u32(name.size())))
            found->bad_name = path;
        if (parts.size() + 1 > Extract::max_path_parts) {
            if (found->too_deep.empty()) found->too_deep = path;
            continue;
        }
        if (entry.attribs.type != se_type::directory) {
            ++found->files;
            found->bytes += entry.attribs.size;
            continue;
        }
        ++found->folders;
        parts.push_back(entry.name);
        const err_t e = survey(media, parts, path, found);
        parts.pop_back();
        if (e != err::success) return e;
    }
    return err::success;
}

// Why the extraction failed with `error`, named by what the walk of the tree finds.
std::string extraction_failure(const std::u16string& file, SeVolume& media, err_t error) {
    Survey found;
    std::vector<std::string> root;
    const err_t walked = survey(media, root, "", &found);
    if (error == err::filename_too_long && !found.too_deep.empty())
        return found.too_deep + " lies deeper than " + std::to_string(Extract::max_path_parts) +
               " levels";
    if (error != err::bad_format) return read_failure(file, error, "extraction failed");
    if (walked != err::bad_format && !found.bad_name.empty())
        return "the name of " + found.bad_name + " is not one plain path component";
    return media_failure(file, error, "extraction failed");
}

// 0 when the folder is missing or empty; otherwise why it cannot take the tree.
std::string unusable_target(const std::u16string& target) {
    bool is_directory = false;
    if (path_stat(target.c_str(), &is_directory) != err::success) return {};
    if (!is_directory) return "exists and is not a folder";
    dir_enum_t* listing = nullptr;
    if (err_t e = dir_open(&listing, target.c_str(), dir_option::no_link_info))
        return std::string(error_text(e));
    const char16_t* entry = nullptr;
    u32 name_start = 0;
    const bool empty = dir_next(listing, &entry, &name_start, nullptr) == err::no_more_entries;
    dir_close(listing);
    return empty ? std::string() : "folder not empty";
}

// Removes what a failed extraction wrote: the target itself when the extraction made it, else
// everything in it (it was empty before).
err_t remove_written(const std::u16string& target, bool made) {
    if (made) return delete_tree(target.c_str());
    dir_enum_t* listing = nullptr;
    if (err_t e = dir_open(&listing, target.c_str(), dir_option::no_link_info)) return e;
    std::vector<std::u16string> written;  // removed once listed: no removal under the listing
    const char16_t* entry = nullptr;
    u32 name_start = 0;
    while (dir_next(listing, &entry, &name_start, nullptr) == err::success)
        written.push_back(entry);
    dir_close(listing);
    err_t error = err::success;
    for (const std::u16string& path : written)
        if (err_t e = delete_tree(path.c_str()); error == err::success) error = e;
    return error;
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& file = args.positional[0];
    const std::u16string& target = args.positional[1];
    const CisoBlockCounts before = ciso_block_counts();  // the open's reads count too
    if (std::string problem = unusable_target(target); !problem.empty())
        return context.fail(utf8(target), problem);
    bool is_directory = false;
    const bool made = path_stat(target.c_str(), &is_directory) != err::success;

    ref_t<IsoFs::Media> media;
    const CisoReader* container = nullptr;
    if (err_t e = media_open(file, &media, &container))
        return context.fail(utf8(file), open_failure(file, e), e);
    // Files in a missing part could not be written, and directories there would be missed
    // without an error: nothing is extracted from an incomplete container.
    if (container != nullptr) {
        if (const std::string missing = missing_part(file, *container); !missing.empty())
            return context.fail(utf8(file), missing, err::end_of_data, ", nothing extracted");
    }
    const auto removed = [&] {
        return remove_written(target, made) == err::success
                   ? std::string(", nothing extracted")
                   : ", what was written is left in " + utf8(target);
    };
    const err_t extracted = ExtractMedia(target.c_str(), media.get());
    if (args.has("stats")) print_block_counts(context, before);
    if (err_t e = extracted)
        return context.fail(utf8(file), extraction_failure(file, *media.get(), e), e, removed());
    // A tree that cannot be counted is not reported as extracted: it goes like a failed one.
    Survey tally;
    std::vector<std::string> root;
    if (err_t e = survey(*media.get(), root, "", &tally))
        return context.fail(utf8(file), media_failure(file, e, "cannot list"), e, removed());
    context.print("Extracted " + count_text(tally.files, "file", "files") + " and " +
                  count_text(tally.folders, "folder", "folders") + " (" + human_size(tally.bytes) +
                  ") into " + utf8(target) + "\n");
    return exit_success;
}

}  // namespace

const CisoCommand ciso_extract_command{
    "extract",
    "extract the files of a container's or disc image's media into a folder",
    "ciso extract [--stats] FILE DIR",
    help,
    options,
    u32(std::size(options)),
    2,
    2,
    run,
};
