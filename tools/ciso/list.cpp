// ciso list: the media's tree, depth first in the media's name order, one path per line.
#include <iterator>

#include "tools/ciso/ciso_main.h"
#include "tools/ciso/container_files.h"
#include "tools/ciso/listing.h"
#include "tools/ciso/media_tree.h"

namespace {

constexpr CisoOption options[] = {{"long", 'l', false}, {"media", 0, false}};
constexpr char media_directory[] = ".$media";
constexpr size_t flush_bytes = 0x10000;

constexpr char help[] =
    "Lists the files and folders of FILE's media from its root, or from PATH within it: paths in\n"
    "UTF-8, one per line, folders with a trailing \"/\". FILE is a disc image, a container (plain\n"
    "or in parts), a launcher carrying one, or a cabinet host.\n"
    "\n"
    "Options:\n"
    "  -l, --long    put the type (d or -), size and write time (UTC) in front of each path\n"
    "                (default: paths only)\n"
    "  --media       list the media directory \".$media\" instead: the whole image as\n"
    "                image.iso and one folder per volume (volume01, ..., udf); PATH is then\n"
    "                taken within it (default: the root tree)\n"
    "  -h, --help    show this help\n";

struct Lister {
    CisoContext& context;
    SeVolume& media;
    bool long_form;
    std::string pending;

    void emit(const std::string& line) {
        pending += line;
        if (pending.size() >= flush_bytes) flush();
    }
    void flush() {
        context.print(pending);
        pending.clear();
    }

    // `parts` names the directory, `shown` is its path as printed ("" for the root).
    err_t walk(std::vector<std::string>& parts, const std::string& shown) {
        SeFileAttribs node{};
        std::vector<MediaEntry> entries;
        if (err_t e = media_list(media, parts, &node, &entries)) return e;
        for (const MediaEntry& entry : entries) {
            const std::string path = shown.empty() ? entry.name : shown + "/" + entry.name;
            emit(listing_line(path, entry.attribs, long_form));
            if (entry.attribs.type != se_type::directory) continue;
            parts.push_back(entry.name);
            const err_t e = walk(parts, path);
            parts.pop_back();
            if (e != err::success) return e;
        }
        return err::success;
    }
};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
}

int run(CisoContext& context, const CisoArgs& args) {
    const std::u16string& file = args.positional[0];
    const std::string what = utf8(file);
    const std::string subtree = args.positional.size() > 1 ? utf8(args.positional[1]) : "";
    std::vector<std::string> parts = media_path_parts(subtree);
    if (args.has("media")) parts.insert(parts.begin(), media_directory);

    MediaRef media;
    if (err_t e = media_open(file, &media)) return context.fail(what, open_failure(file, e), e);
    Lister lister{context, *media.get(), args.has("long"), {}};
    SeFileAttribs node{};
    std::vector<MediaEntry> ignored;
    if (err_t e = media_list(*media.get(), parts, &node, &ignored))
        return context.fail(subtree.empty() ? what : what + ": " + subtree,
                            media_failure(file, e, "cannot list"), e);
    const std::string shown = joined(parts);
    if (!shown.empty()) lister.emit(listing_line(shown, node, lister.long_form));
    err_t error = err::success;
    if (node.type == se_type::directory) error = lister.walk(parts, shown);
    lister.flush();
    if (error != err::success)
        return context.fail(what, media_failure(file, error, "cannot list"), error);
    // The media does not report directories it could not read: a listing of an incomplete
    // container may lack them, so it fails once it has shown what it found.
    if (const std::string missing = missing_part(file); !missing.empty())
        return context.fail(what, missing, err::end_of_data, "; the listing may be incomplete");
    return exit_success;
}

}  // namespace

const CisoCommand ciso_list_command{
    "list",
    "list the files of a container's or disc image's media",
    "ciso list [-l] [--media] FILE [PATH]",
    help,
    options,
    u32(std::size(options)),
    1,
    2,
    run,
};
